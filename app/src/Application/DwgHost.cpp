/*
 * Connects the program to the DWG library: it registers one host object, gives it a working
 * database and answers the library's file searches. SetUpDwgHost comes first and CleanUpDwgHost
 * undoes it in reverse; both work on the same globals under one lock. LocateFile completes a name
 * with an extension, then tries it in each search folder in turn.
 */
#include "Application/DwgHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "svcore/files/File.h"
#include "svcore/text/Utf8.h"

namespace {

std::mutex g_setUpLock;
DfDsHostApp* g_host = nullptr;
DfDbDatabase* g_working = nullptr;

// Returned as well for unusable arguments and for a path too long for the buffer.
constexpr int kNotFound = 76;

const wchar_t* DefaultExtension(int hint) {
    switch (hint) {
    case 2:
        return L".shx";
    case 3:
        return L".ttf";
    case 5:
        return L".DfDs";
    case 6:
        return L".pat";
    case 7:
        return L".dbx";
    case 8:
        return L".fmp";
    // An unknown hint adds nothing, and the name is searched for as given.
    default:
        return L"";
    }
}

bool HasExtension(const std::wstring& name) {
    const std::size_t slash = name.find_last_of(L"/\\");
    const std::size_t dot = name.rfind(L'.');
    // A dot counts only after the last slash: "txt.shx" has an extension, "fonts.d/txt" has none.
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

std::wstring WorkingFolder() {
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    return error ? std::wstring() : orv::A2W_SLOW(folder.c_str());
}

std::vector<std::wstring> SearchFolders() {
    std::vector<std::wstring> folders;
    folders.push_back(orv::File::ApplicationFolder());
    folders.push_back(WorkingFolder());
    if (const char* path = std::getenv("PATH")) {
        const std::string all(path);
        std::size_t start = 0;
        // The <= lets a trailing colon yield one last empty entry. "/a::/b" gives "/a", the
        // working folder and "/b".
        while (start <= all.size()) {
            const std::size_t end = std::min(all.find(':', start), all.size());
            // An empty entry is the working folder, as the shell takes it.
            folders.push_back(end > start ? orv::A2W_SLOW(all.substr(start, end - start).c_str())
                                          : WorkingFolder());
            start = end + 1;
        }
    }
    return folders;
}

} // namespace

DfDsHostApp::DfDsHostApp() : DfDbHostApplicationServices(1) {}

int DfDsHostApp::LocateFile(wchar_t* buffer, int length, const wchar_t* fileName, DfDbDatabase*,
                            int hint) {
    if (!buffer || length <= 0 || !fileName || !*fileName)
        return kNotFound;
    std::wstring name(fileName);
    if (!HasExtension(name))
        name += DefaultExtension(hint);
    std::wstring found;
    // An absolute name is checked where it points and never looked for in the search folders.
    if (orv::File::IsAbsolute(name)) {
        if (orv::File::IsFile(name))
            found = name;
    } else {
        for (const std::wstring& folder : SearchFolders()) {
            const std::wstring candidate = orv::File::ConcatPaths(folder, name);
            if (orv::File::IsFile(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    // The terminator needs a place too: a path of 259 characters fits a length of 260, one of 260
    // does not.
    if (found.empty() || found.size() >= static_cast<std::size_t>(length))
        return kNotFound;
    std::wmemcpy(buffer, found.c_str(), found.size() + 1);
    return 0;
}

void SetUpDwgHost() {
    std::lock_guard<std::mutex> lock(g_setUpLock);
    if (g_host)
        return;
    g_host = new DfDsHostApp;
    if (dfdbSetHostApplicationServices(g_host) != 0 || dfdbValidateSetup(1033) != 0)
        throw std::runtime_error("Failed to setup host application services.");
    // The database is built in memory from the library's heap, so plain delete must not be used on
    // it; CleanUpDwgHost calls the destructor and frees the block itself.
    void* block = DfHeapOperators::allocRawMem(sizeof(DfDbDatabase));
    g_working = new (block) DfDbDatabase(true, true);
    g_host->setWorkingDatabase(g_working);
}

void CleanUpDwgHost() {
    std::lock_guard<std::mutex> lock(g_setUpLock);
    if (!g_host)
        return;
    // The order matters: the host lets go of the database before it is destroyed, and the library
    // drops its pointer to the host before the host is deleted.
    g_host->setWorkingDatabase(nullptr);
    // Null when set-up threw before the database was made.
    if (g_working) {
        g_working->~DfDbDatabase();
        DfHeapOperators::freeRawMem(g_working);
        g_working = nullptr;
    }
    dfdbCleanUp();
    delete g_host;
    g_host = nullptr;
}

DfDsHostApp* DwgHost() {
    return g_host;
}
