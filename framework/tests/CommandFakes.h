#pragma once

// Commands for the command tests that do what their script says and write every hook call
// to a shared journal, and a capture of the Qt debug output.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "svframework/Commands/Command.h"

namespace fwtest {

using Journal = std::vector<std::string>;

// What a scripted command does when its hooks run.
struct CommandScript {
    bool redoResult = true;
    bool undoResult = true;
    bool executeThrows = false;  // Execute throws std::runtime_error("execute broke")
    bool undoThrows = false;     // OnUndo throws std::runtime_error("undo broke")
    bool undoThrowsWide = false; // OnUndo throws the wide C string L"undo broke wide"
    bool redoOnlyOnce = false;   // OnRedo succeeds the first time only
    bool undoable = true;
    bool subsumes = false;
};

class ScriptedCommand : public orv::Command {
public:
    ScriptedCommand(const std::string& name, Journal* journal, CommandScript script = {})
        : m_journal(journal), m_script(script) {
        m_name = QString::fromStdString(name);
        m_description = QString::fromStdString("do " + name);
    }

    void SetScript(const CommandScript& script) { m_script = script; }

    bool IsUndoable() const override { return m_script.undoable; }
    bool Execute(orv::CommandParameters* parameters) override {
        if (m_script.executeThrows) {
            Note("execute-throws");
            throw std::runtime_error("execute broke");
        }
        return orv::Command::Execute(parameters);
    }
    void SetUndoFocus(bool focused) override { Note(focused ? "focus+" : "focus-"); }
    bool SubsumeCommand(const std::shared_ptr<orv::Command>& next) override {
        if (!m_script.subsumes)
            return false;
        Note("subsume " + next->Name().toStdString());
        return true;
    }
    bool OnRedo() override {
        ++redoCalls;
        Note("redo");
        if (onRedo)
            onRedo();
        if (m_script.redoOnlyOnce && redoCalls > 1)
            return false;
        return m_script.redoResult;
    }
    bool OnUndo() override {
        ++undoCalls;
        Note("undo");
        if (onUndo)
            onUndo();
        if (m_script.undoThrows)
            throw std::runtime_error("undo broke");
        if (m_script.undoThrowsWide)
            throw L"undo broke wide";
        return m_script.undoResult;
    }

    int redoCalls = 0;
    int undoCalls = 0;
    std::function<void()> onRedo;
    std::function<void()> onUndo;

private:
    void Note(const std::string& what) {
        if (m_journal)
            m_journal->push_back(m_name.toStdString() + " " + what);
    }

    Journal* m_journal;
    CommandScript m_script;
};

// Collects the Qt debug output for its lifetime (one at a time).
class DebugCapture {
public:
    DebugCapture() : m_previous(qInstallMessageHandler(&DebugCapture::Handle)) { Lines().clear(); }
    ~DebugCapture() { qInstallMessageHandler(m_previous); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> lines() const { return Lines(); }

private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        Lines().push_back(text.toStdString());
    }

    QtMessageHandler m_previous;
};

} // namespace fwtest
