#pragma once

// What the model test steps' cases share: the synthetic data sets and the regression scripts
// laid out as the steps find them, and readings of the log lines the steps write.

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace steps_test {

namespace fs = std::filesystem;

const std::string kBanner(57, '=');

// What tools/make_test_datasets/make_test_datasets.py wrote in the build
// (app/tests/CMakeLists.txt).
inline const char* const kDataSets = SV_BIN_DIR "/../test-datasets";
inline const char* const kScripts = SV_SOURCE_DIR "/DevHelpers/RegressionTestScripts";
inline const char* const kStylization[] = {
    "UpdateBarrierStyles", "UpdateCoverageStyles", "UpdatePipelineStyles", "UpdateRailwayStyles",
    "UpdateRoadStyles",    "UpdateRoofHeights",    "UpdateTreeTransforms"};

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The text between the first line holding `from` and the next line holding `to`.
inline std::string Between(const std::string& text, const std::string& from,
                           const std::string& to) {
    const auto begin = text.find(from);
    if (begin == std::string::npos)
        return std::string();
    const auto start = text.find('\n', begin);
    const auto end = text.find(to, start);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    return text.substr(start + 1, text.rfind('\n', end) - start);
}

// Debug lines of Qt (the steps' "FAILED : ..." lines), gathered while the object lives.
class DebugLines {
public:
    DebugLines() {
        Lines().clear();
        m_previous = qInstallMessageHandler(&DebugLines::Handle);
    }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg)
            Lines().push_back(text.toStdString());
    }
    QtMessageHandler m_previous;
};

inline std::string Sql(const std::string& model, const std::string& query) {
    return svtest::RunProcess({"sqlite3", "-readonly", model, query},
                              svtest::ProcessOptions().QuietStderr())
        .out;
}

inline int SffFiles(const std::string& folder) {
    int n = 0;
    if (fs::is_directory(folder))
        for (const auto& e : fs::recursive_directory_iterator(folder))
            n += e.path().extension() == ".sff";
    return n;
}

struct TimeLines {
    int blocks = 0; // between two banners on either side
    int lone = 0;   // without banners
};

// The time lines of a kind among the INFO messages: each shows a positive number of seconds and
// " s", and stands either between two banners on either side or without any banner next to it.
inline TimeLines CountTimeLines(const std::vector<std::string>& info, const std::string& timeLine,
                                bool positive) {
    TimeLines found;
    auto banner = [&](size_t i) { return i < info.size() && info[i] == kBanner; };
    for (size_t i = 0; i < info.size(); ++i) {
        if (info[i].rfind(timeLine, 0) != 0)
            continue;
        SCOPED_TRACE(info[i]);
        const std::string rest = info[i].substr(timeLine.size());
        EXPECT_GT(rest.size(), 2u);
        if (rest.size() > 2) {
            EXPECT_EQ(rest.substr(rest.size() - 2), " s");
            if (positive)
                EXPECT_GT(std::stod(rest), 0.0);
            else
                EXPECT_GE(std::stod(rest), 0.0);
        }
        const bool before = i >= 2 && banner(i - 1) && banner(i - 2);
        const bool after = banner(i + 1) && banner(i + 2);
        if (before && after)
            ++found.blocks;
        else if (!(i >= 1 && banner(i - 1)) && !banner(i + 1))
            ++found.lone;
        else
            ADD_FAILURE() << "banners on one side only";
    }
    return found;
}

// `positive`: stages that did some work.
inline void ExpectTimeLines(const std::vector<std::string>& info, const std::string& timeLine,
                            int blocks, int lone, bool positive = true) {
    const TimeLines found = CountTimeLines(info, timeLine, positive);
    EXPECT_EQ(found.blocks, blocks) << timeLine;
    EXPECT_EQ(found.lone, lone) << timeLine;
}

// The data sets under one root, each copied once per process from the build's when a test
// first needs it.
inline const svtest::TempDir& DataRoot(const std::vector<std::string>& sets) {
    static svtest::TempDir root("step-datasets");
    static std::set<std::string> made;
    for (const std::string& set : sets) {
        if (!made.insert(set).second)
            continue;
        // Vancouver's files lie in the folder its import program reads.
        const std::string folder = set == "Vancouver" ? "VanCity" : set;
        std::error_code error;
        fs::copy(std::string(kDataSets) + "/" + folder, root.sub(folder),
                 fs::copy_options::recursive, error);
        EXPECT_FALSE(error) << kDataSets << "/" << folder << ": " << error.message();
    }
    return root;
}

// A root with one data set copied from the shared one, less the named files (with their
// companions of the same stem).
inline std::string CopyOfDataSet(const svtest::TempDir& dir, const std::string& folder,
                                 const std::vector<std::string>& removed) {
    const std::string root = dir.sub("share-" + folder);
    fs::create_directories(root);
    fs::copy(DataRoot({folder}).sub(folder), root + "/" + folder, fs::copy_options::recursive);
    for (const std::string& file : removed) {
        const fs::path p(root + file);
        for (const auto& e : fs::directory_iterator(p.parent_path()))
            if (e.path().stem() == p.stem())
                fs::remove(e.path());
    }
    return root;
}

// A copy of the regression scripts in `tree/DevHelpers/RegressionTestScripts` under the folder
// (less GenerateCity.js on request), and the folder three levels below `tree` that the steps
// find them from. Each stylization script's copy prints its name last, so that the log tells
// which of them ran; missing ones are stand-ins.
inline std::string LayOutScripts(const svtest::TempDir& dir, bool withGenerateScript) {
    const std::string scripts = dir.sub("tree/DevHelpers/RegressionTestScripts");
    fs::create_directories(scripts);
    fs::copy(kScripts, scripts, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(scripts + "/Stylization");
    for (const char* name : kStylization) {
        const std::string file = scripts + "/Stylization/" + name + ".js";
        if (!fs::exists(file))
            std::ofstream(file) << "var standIn = true;\n";
        std::ofstream(file, std::ios::app) << "\nprint('stylized ' + '" << name << "');\n";
    }
    if (!withGenerateScript)
        fs::remove(scripts + "/GenerateCity.js");
    const std::string work = dir.sub("tree/a/b/c");
    fs::create_directories(work);
    return work;
}

} // namespace steps_test
