#pragma once

#include <memory>

#include <QString>
#include <QWidget>

namespace Ui {
class ScriptingWidgetClass;
}

namespace orv {

// The script window of the Scripting dock: the user types or loads a script, picks the folder
// it is evaluated in, runs it in the application's engine, stops it, resets the engine and reads
// its output, errors and result. It works only through the application's script operations and
// relay signals, so it keeps working when the engine is made anew; the script, the folder and
// the output live in the form's widgets.
class ScriptingWidget : public QWidget {
    Q_OBJECT

public:
    explicit ScriptingWidget(QWidget* parent = nullptr);
    ~ScriptingWidget() override;

    Ui::ScriptingWidgetClass* form() const { return m_ui.get(); }

public slots:
    void ScriptTextChanged();
    void PrintOutput(const QString& message);
    void ScriptError(const QString& message);
    void ScriptIsRunning(bool isRunning);
    void LoadScript();
    void SaveScript();
    void ChooseFolder();
    void StartStop();
    void Reset();
    void StartWithDebugger(int state);

private:
    QString EvaluationFolder() const;
    void SetEvaluationFolder(const QString& folder);

    std::shared_ptr<Ui::ScriptingWidgetClass> m_ui;
};

} // namespace orv
