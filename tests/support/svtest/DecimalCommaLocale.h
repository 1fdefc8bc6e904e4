#pragma once

// The process's LC_NUMERIC set to de_DE.UTF-8 (a decimal comma) for the life of the object,
// as a Qt program takes it from its environment. Where the system has not generated that
// locale, it is generated once per user into the temporary folder (localedef, from the
// `locales` package) and found there through LOCPATH. ok() is false when neither works.

#include "svtest/Process.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace svtest {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const char* now = std::setlocale(LC_NUMERIC, nullptr);
        m_previous = now ? now : "C";
        if (Set())
            return;
        const char* locpath = std::getenv("LOCPATH");
        m_hadLocpath = locpath != nullptr;
        if (locpath)
            m_oldLocpath = locpath;
        const std::string folder = Generated();
        if (folder.empty())
            return;
        setenv("LOCPATH", folder.c_str(), 1);
        m_setLocpath = true;
        Set();
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        if (m_setLocpath) {
            if (m_hadLocpath)
                setenv("LOCPATH", m_oldLocpath.c_str(), 1);
            else
                unsetenv("LOCPATH");
        }
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool ok() const { return m_ok; }

private:
    bool Set() {
        m_ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        if (m_ok) {
            // Only a decimal comma shows the faults this is for.
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", 2.5);
            m_ok = std::string(text) == "2,5";
        }
        return m_ok;
    }

    // A folder holding de_DE.utf8, made once per user; empty when it cannot be made.
    static std::string Generated() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec) /
                              ("svtest-locales-" + std::to_string(static_cast<long>(getuid())));
        const fs::path target = base / "de_DE.utf8";
        if (fs::exists(target / "LC_NUMERIC", ec))
            return base.string();
        fs::create_directories(base, ec);
        // Made beside the target and renamed, so that programs running side by side never
        // see half a locale.
        const fs::path scratch =
            base / ("de_DE.utf8." + std::to_string(static_cast<long>(getpid())));
        if (RunProcess({"localedef", "-i", "de_DE", "-c", "-f", "UTF-8", scratch.string()})
                    .exitCode != 0 &&
            !fs::exists(scratch / "LC_NUMERIC", ec)) {
            fs::remove_all(scratch, ec);
            return std::string();
        }
        fs::rename(scratch, target, ec);
        if (ec)
            fs::remove_all(scratch, ec); // another program was first
        return fs::exists(target / "LC_NUMERIC", ec) ? base.string() : std::string();
    }

    std::string m_previous;
    bool m_ok = false;
    bool m_hadLocpath = false;
    bool m_setLocpath = false;
    std::string m_oldLocpath;
};

} // namespace svtest
