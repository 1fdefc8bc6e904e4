/*
 * Runs text commands by looking up the first word of a line in a table and giving the rest to the
 * command found. Each command object parses its own arguments with the Read functions, which
 * remove what they have read from the front of the text, and then calls its handler. The
 * constructor registers the built-in commands, which list the table or show and change the
 * registered camera. The single-vector camera commands all end in setCameraView.
 */
#include "svvisual/VisualizationUtils/DebugConsole.h"

#include <cwctype>
#include <iostream>
#include <limits>

#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svvisual/VeskHelpers/VeskDebugHelper.h"

namespace orv {

namespace {

bool IsSeparator(wchar_t c) {
    return c == L',' || std::iswspace(static_cast<wint_t>(c));
}

// An unconvertible number shows as this default coming back from the converter.
constexpr double NoNumber = 3.4028234663852886e38;

} // namespace

// Arguments are ignored, so extra text after the name does no harm.
bool DebugConsole::Command0::execute(const std::wstring&) {
    m_handler();
    return true;
}

bool DebugConsole::Command1<bool>::execute(const std::wstring& args) {
    std::wstring rest = args;
    // With false as the default, a word that isn't a boolean still runs the handler, with false.
    m_handler(StringUtils::String2Bool(ReadToken(rest), false));
    return true;
}

bool DebugConsole::Command1<DebugConsole::Vec3>::execute(const std::wstring& args) {
    std::wstring rest = args;
    Vec3 v;
    // The handler runs only when a whole vector was read; text after the closing bracket is
    // ignored.
    if (!ReadVector(rest, v))
        return false;
    m_handler(v);
    return true;
}

bool DebugConsole::Command3::execute(const std::wstring& args) {
    std::wstring rest = args;
    Vec3 a, b, c;
    // The vectors are read in order from the same string, each call going on where the last one
    // stopped, as in "(0,0,10) (0,1,0) (0,0,1)". All three must be valid before the handler is
    // called.
    if (!ReadVector(rest, a) || !ReadVector(rest, b) || !ReadVector(rest, c))
        return false;
    m_handler(a, b, c);
    return true;
}

// The std::function types are spelled out to pick the registerCommand overload. The handlers
// capture this, so they must not be called after the console is gone.
DebugConsole::DebugConsole() {
    registerCommand(L"Help", std::function<void()>([this] { help(); }),
                    L"Displays list of available commands");
    registerCommand(L"SetCameraPos",
                    std::function<void(const Vec3&)>([this](const Vec3& v) { setCameraPos(v); }),
                    L"Set main camera position");
    registerCommand(L"SetCameraUp",
                    std::function<void(const Vec3&)>([this](const Vec3& v) { setCameraUp(v); }),
                    L"Set main camera up vector");
    registerCommand(L"SetCameraDir",
                    std::function<void(const Vec3&)>([this](const Vec3& v) { setCameraDir(v); }),
                    L"Set main camera viewing direction");
    registerCommand(
        L"SetCameraView",
        std::function<void(const Vec3&, const Vec3&, const Vec3&)>(
            [this](const Vec3& p, const Vec3& d, const Vec3& u) { setCameraView(p, d, u); }),
        L"Recomputes view matrix from pos, dir up");
    registerCommand(L"PrintCameraView", std::function<void()>([this] { printCameraView(); }),
                    L"Displays pos, dir, and up of the camera");
}

DebugConsole::~DebugConsole() = default;

// Registering a name again replaces its command, built-in ones included. The same holds for the
// other overloads.
void DebugConsole::registerCommand(const std::wstring& name, std::function<void()> handler,
                                   const std::wstring& help) {
    m_commands[name] = std::make_shared<Command0>(std::move(handler), help);
}

void DebugConsole::registerCommand(const std::wstring& name,
                                   std::function<void(const Vec3&)> handler,
                                   const std::wstring& help) {
    m_commands[name] = std::make_shared<Command1<Vec3>>(std::move(handler), help);
}

void DebugConsole::registerCommand(
    const std::wstring& name, std::function<void(const Vec3&, const Vec3&, const Vec3&)> handler,
    const std::wstring& help) {
    m_commands[name] = std::make_shared<Command3>(std::move(handler), help);
}

void DebugConsole::registerCommand(const std::wstring& name, std::function<void(bool)> handler,
                                   const std::wstring& help) {
    m_commands[name] = std::make_shared<Command1<bool>>(std::move(handler), help);
}

// Until a camera is given, or after a null one, the camera commands do nothing.
void DebugConsole::registerCamera(const CameraPtr& camera) {
    m_camera = camera;
}

void DebugConsole::interpretCommand(const std::wstring& line) {
    std::wstring args = line;
    // ReadToken takes the name off args: "SetCameraPos (1, 2, 3)" leaves " (1, 2, 3)" for the
    // command.
    const std::wstring name = ReadToken(args);
    const auto it = m_commands.find(name);
    if (it == m_commands.end() || !it->second) {
        ORV_LOG_WARN(L"Unknown command: " << name);
        return;
    }
    it->second->execute(args);
}

void DebugConsole::help() {
    std::wcerr << L"Available Commands:\n";
    for (const auto& [name, command] : m_commands)
        std::wcerr << L"\t" << name << L": " << (command ? command->help() : std::wstring())
                   << L"\n";
}

void DebugConsole::printCameraView() {
    if (m_camera)
        VeskDebugHelper::Print(m_camera, true, L"Main Camera:");
}

// This setter and the next two replace one part of the view and read the other two back from the
// camera's current one.
void DebugConsole::setCameraPos(const Vec3& position) {
    if (m_camera)
        setCameraView(position, m_camera->Direction(), m_camera->Up());
}

void DebugConsole::setCameraDir(const Vec3& direction) {
    if (m_camera)
        setCameraView(m_camera->Position(), direction, m_camera->Up());
}

void DebugConsole::setCameraUp(const Vec3& up) {
    if (m_camera)
        setCameraView(m_camera->Position(), m_camera->Direction(), up);
}

void DebugConsole::setCameraView(const Vec3& position, const Vec3& direction, const Vec3& up) {
    if (!m_camera)
        return;
    Vesk::Objects::ADevMatrix view;
    // When no view matrix can be made from the three vectors, the camera keeps the view it had.
    if (!Vesk::Objects::ADevMatrix::ComputeViewMatrix(position, direction, up, view))
        return;
    m_camera->ViewMatrix(
        Vesk::Objects::AutoPtr<Vesk::Objects::SharedMatrix>(new Vesk::Objects::SharedMatrix(view)));
}

void DebugConsole::SkipSeparators(std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && IsSeparator(text[i]))
        ++i;
    text.erase(0, i);
}

// Returns an empty token when the text is used up or the next character is an opening bracket.
// Stopping at that bracket lets "SetCameraPos(1,2,3)" work without a space. The character that
// ended the token stays in the text.
std::wstring DebugConsole::ReadToken(std::wstring& text) {
    SkipSeparators(text);
    size_t end = 0;
    while (end < text.size() && text[end] != L',' && text[end] != L'(' &&
           !std::iswspace(static_cast<wint_t>(text[end])))
        ++end;
    std::wstring token = text.substr(0, end);
    text.erase(0, end);
    return token;
}

bool DebugConsole::ReadNumber(std::wstring& text, float& out) {
    // The default is exactly the largest float, so it survives the cast and the comparison below
    // finds it. Typing that very number is therefore refused as well.
    const float value = static_cast<float>(StringUtils::String2Double(ReadToken(text), NoNumber));
    if (value == std::numeric_limits<float>::max())
        return false;
    out = value;
    return true;
}

// Reads one "(x, y, z)" group: "(1, 2, 3) rest" sets out to 1, 2, 3 and leaves " rest". On failure
// out is unchanged, but part of the text may already be gone.
bool DebugConsole::ReadVector(std::wstring& text, Vec3& out) {
    SkipSeparators(text);
    if (text.empty() || text[0] != L'(')
        return false;
    text.erase(0, 1);
    const size_t close = text.find(L')');
    if (close == std::wstring::npos)
        return false;
    // Numbers are read from a copy of what is between the brackets, so a group that is too short
    // can't borrow from the next one. Anything after the third number is dropped.
    std::wstring inner = text.substr(0, close);
    text.erase(0, close + 1);
    Vec3 v;
    for (int i = 0; i < 3; ++i)
        if (!ReadNumber(inner, v[i]))
            return false;
    out = v;
    return true;
}

} // namespace orv
