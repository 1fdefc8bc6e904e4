#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Vesk/Camera.h"
#include "Vesk/Math.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// A small command interpreter for inspecting and steering a 3D view while developing. Output
// goes to the wide standard error stream, warnings to the process logger. Used on the thread
// of its graphics context; no lock.
class SVVISUAL_EXPORT DebugConsole {
public:
    using Vec3 = Vesk::vec3<float>;
    using CameraPtr = Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>;

    class SVVISUAL_EXPORT CommandBase {
    public:
        explicit CommandBase(std::wstring helpText) : m_help(std::move(helpText)) {}
        virtual ~CommandBase() = default;
        // True when the arguments were understood and the handler ran.
        virtual bool execute(const std::wstring& args) = 0;
        const std::wstring& help() const { return m_help; }

    private:
        std::wstring m_help;
    };

    class SVVISUAL_EXPORT Command0 : public CommandBase {
    public:
        Command0(std::function<void()> handler, std::wstring help)
            : CommandBase(std::move(help)), m_handler(std::move(handler)) {}
        bool execute(const std::wstring& args) override;

    private:
        std::function<void()> m_handler;
    };

    template <class Arg> class Command1;

    class SVVISUAL_EXPORT Command3 : public CommandBase {
    public:
        Command3(std::function<void(const Vec3&, const Vec3&, const Vec3&)> handler,
                 std::wstring help)
            : CommandBase(std::move(help)), m_handler(std::move(handler)) {}
        bool execute(const std::wstring& args) override;

    private:
        std::function<void(const Vec3&, const Vec3&, const Vec3&)> m_handler;
    };

    DebugConsole();
    virtual ~DebugConsole();
    DebugConsole(const DebugConsole&) = default;
    DebugConsole& operator=(const DebugConsole&) = default;

    void registerCommand(const std::wstring& name, std::function<void()> handler,
                         const std::wstring& help);
    void registerCommand(const std::wstring& name, std::function<void(const Vec3&)> handler,
                         const std::wstring& help);
    void registerCommand(const std::wstring& name,
                         std::function<void(const Vec3&, const Vec3&, const Vec3&)> handler,
                         const std::wstring& help);
    void registerCommand(const std::wstring& name, std::function<void(bool)> handler,
                         const std::wstring& help);
    void registerCamera(const CameraPtr& camera);

    // Runs one command line: the first token names the command, the rest are its arguments.
    // An unknown name logs a warning; arguments a command cannot read make it do nothing.
    void interpretCommand(const std::wstring& line);

    void help();
    void printCameraView();
    void setCameraPos(const Vec3& position);
    void setCameraDir(const Vec3& direction);
    void setCameraUp(const Vec3& up);
    void setCameraView(const Vec3& position, const Vec3& direction, const Vec3& up);

    // The argument reader the commands share; each consumes what it read from the text.
    static void SkipSeparators(std::wstring& text);
    static std::wstring ReadToken(std::wstring& text);
    static bool ReadNumber(std::wstring& text, float& out);
    static bool ReadVector(std::wstring& text, Vec3& out);

private:
    CameraPtr m_camera;
    std::map<std::wstring, std::shared_ptr<CommandBase>> m_commands;
};

template <> class SVVISUAL_EXPORT DebugConsole::Command1<bool> : public DebugConsole::CommandBase {
public:
    Command1(std::function<void(bool)> handler, std::wstring help)
        : CommandBase(std::move(help)), m_handler(std::move(handler)) {}
    bool execute(const std::wstring& args) override;

private:
    std::function<void(bool)> m_handler;
};

template <>
class SVVISUAL_EXPORT DebugConsole::Command1<DebugConsole::Vec3>
    : public DebugConsole::CommandBase {
public:
    Command1(std::function<void(const Vec3&)> handler, std::wstring help)
        : CommandBase(std::move(help)), m_handler(std::move(handler)) {}
    bool execute(const std::wstring& args) override;

private:
    std::function<void(const Vec3&)> m_handler;
};

} // namespace orv
