#pragma once

// The one application object of a widget test program, made on first use, with everything it
// could write redirected into a private temporary folder: HOME, the XDG folders and both
// QSettings scopes. A "program" folder stands beside them for files a program keeps next to
// itself (such as the identity file), which the test writes.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include "svtest/TempDir.h"

namespace svtest {

class WidgetEnvironment {
public:
    // Made once per process, before the application object.
    static WidgetEnvironment& Get() {
        static WidgetEnvironment env;
        return env;
    }

    const TempDir& dir() const { return *m_dir; }
    std::string home() const { return m_dir->sub("home"); }
    std::string documents() const { return m_dir->sub("home/Documents"); }
    std::string userSettings() const { return m_dir->sub("home/.config"); }
    std::string systemSettings() const { return m_dir->sub("etc/xdg"); }
    std::string programFolder() const { return m_dir->sub("program"); }

    // For a forked child that runs one test body: a sandbox of its own, so that what the body
    // writes (and its removal at the end) never reaches the parent's. The parent's folder is
    // left to the parent.
    static void RenewInChild() {
        WidgetEnvironment& env = Get();
        // Kept reachable (for the leak check) and never destroyed, which would remove it.
        static std::vector<TempDir*>* const parents = new std::vector<TempDir*>;
        parents->push_back(env.m_dir.release());
        env.m_dir = std::make_unique<TempDir>("svwidgets");
        env.prepare();
    }

    // The identity file of the program folder; null text removes it.
    void writeIdentity(const char* text) const {
        const std::string path = programFolder() + "/identity.ini";
        if (text)
            m_dir->write("program/identity.ini", text);
        else
            std::remove(path.c_str());
    }

private:
    WidgetEnvironment() : m_dir(std::make_unique<TempDir>("svwidgets")) { prepare(); }

    void prepare() {
        for (const char* sub : {"home/Documents", "home/.config", "home/.local/share",
                                "home/.cache", "runtime", "etc/xdg", "program"})
            m_dir->mkdir(sub);
        setenv("HOME", home().c_str(), 1);
        setenv("XDG_CONFIG_HOME", userSettings().c_str(), 1);
        setenv("XDG_DATA_HOME", m_dir->sub("home/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", m_dir->sub("home/.cache").c_str(), 1);
        // Qt refuses a runtime folder that others may read.
        std::filesystem::permissions(m_dir->sub("runtime"), std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", m_dir->sub("runtime").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", systemSettings().c_str(), 1);
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope,
                               QString::fromStdString(userSettings()));
            QSettings::setPath(format, QSettings::SystemScope,
                               QString::fromStdString(systemSettings()));
        }
    }

    std::unique_ptr<TempDir> m_dir;
};

// The test program's application object, of class App (QApplication or a subclass constructed
// from the argument count and vector), made on first use and destroyed at exit. Asking for
// another class than the first call made fails the test.
namespace detail {
struct WidgetAppHolder {
    int argc = 1;
    char name[16] = "widget_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};
inline WidgetAppHolder* AppHolder() {
    static WidgetAppHolder* holder = new WidgetAppHolder;
    return holder;
}
} // namespace detail

// Destroys the application object now, for a process that leaves without running its exit
// handlers (a forked child).
inline void DestroyWidgetApp() {
    detail::AppHolder()->app.reset();
}

template <class App = QApplication> App& WidgetApp() {
    static detail::WidgetAppHolder* holder = detail::AppHolder();
    if (!holder->app) {
        WidgetEnvironment::Get();
        holder->app.reset(new App(holder->argc, holder->argv));
        // Destroyed at exit, before the folders it may still write into are removed.
        std::atexit([] { holder->app.reset(); });
    }
    App* app = dynamic_cast<App*>(holder->app.get());
    if (!app)
        ADD_FAILURE() << "The test program's application object is of another class";
    return *app;
}

} // namespace svtest
