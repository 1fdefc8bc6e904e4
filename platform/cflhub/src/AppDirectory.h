#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace cflhub {

// One registered application, as its registration file names it. Records never change once
// made, so texts handed out of them stay valid.
struct AppRecord {
    std::string name;
    std::string executablePath;
    int architecture = 0; // 1: x86_64
    bool installed = false;
    std::array<unsigned, 4> version{{0, 0, 0, 0}};
    std::string file; // the registration file it was read from
};

// The directory of the applications registered for this user: the active registration files
// ("*.cflcfg") in the per-user registration folder, read again at each call. Thread-safe.
class AppDirectory {
public:
    // $XDG_DATA_HOME (else ~/.local/share) + "/Velmora/Confluo/".
    static std::string Folder();

    // Info handles of the registered applications, in file-name order.
    static std::vector<int> ReadAll();
    // The record of a handle, or null.
    static std::shared_ptr<const AppRecord> Find(int info);
    // The registration whose executable is the running program; -1 when none.
    static int LocalInfo();
    // Whether an application of that name is registered.
    static bool IsRegistered(const std::string& name);

    // The record of one registration file's text; false when it does not hold one.
    static bool ParseRegistration(const std::string& text, AppRecord& record);

private:
    AppDirectory() = delete;
};

} // namespace cflhub
