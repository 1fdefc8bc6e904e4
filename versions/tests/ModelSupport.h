#pragma once

// Test helpers around real model databases: a copy of the sample city, a small model made
// through the feature database layer, dumps through the sqlite3 tool and git queries.

#include "TestSupport.h"

#include "svversions/GitInterface.h"

#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Fgf.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Runs git in a folder; its standard output.
inline std::string GitOut(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"git", "-c", "core.quotePath=false"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    Run(argv, folder, &out);
    return out;
}

inline int GitCode(const std::string& folder, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, folder);
}

inline std::string Sqlite(const std::string& file, const std::vector<std::string>& commands) {
    std::vector<std::string> argv = {"sqlite3", "-batch", "-readonly", file};
    argv.insert(argv.end(), commands.begin(), commands.end());
    std::string out;
    Run(argv, "", &out);
    return out;
}

// The rows of the given tables, every value in SQL literal form, in id order.
inline std::string DumpTables(const std::string& file, const std::vector<std::string>& tables) {
    std::vector<std::string> commands = {".mode quote"};
    for (const std::string& t : tables) {
        commands.push_back("SELECT '== " + t + "';");
        commands.push_back("SELECT * FROM \"" + t + "\" ORDER BY rowid;");
    }
    return Sqlite(file, commands);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The classes of a model, in class-id order.
inline std::vector<std::string> ModelClasses(const std::string& file) {
    return Lines(Sqlite(file, {"SELECT name FROM svdata_classes ORDER BY class_id;"}));
}

// A copy of the sample city ("town.sqlite" and its files folder) in a folder of its own.
class SampleCityCopy {
public:
    SampleCityCopy() : file(dir.sub("town.sqlite")), filesFolder(dir.sub("town.files")) {
        std::filesystem::copy_file(SV_SAMPLE_CITY, file);
        std::filesystem::create_directories(filesFolder);
    }
    std::wstring wfile() const { return fdo::FromUtf8(file.c_str()); }
    std::string Dump() const { return DumpTables(file, ModelClasses(file)); }

    TempDir dir;
    std::string file;
    std::string filesFolder;
};

// An FGF polygon: the box from (x, y) with side `size`.
inline std::vector<unsigned char> Square(double x, double y, double size) {
    Fgf f;
    f.I(3).I(0).I(1).I(5).Ds({x, y, x + size, y, x + size, y + size, x, y + size, x, y});
    return f.bytes();
}

} // namespace testsupport
