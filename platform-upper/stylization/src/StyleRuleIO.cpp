/*
 * Turns a folder of rule files into StyleRule objects. ReadStyleRules lists the files, sorts them,
 * checks the size of each and hands its text to ParseRule, which walks the lines and gives either
 * a rule or an error text. The rules gather in a local list and reach the caller's vector only
 * after the last file has parsed, so one bad file leaves that vector as it was. They come out
 * unbound and with value 0; giving them a priority and a model is the caller's step.
 */
#include "svstylization/StyleRuleIO.h"

#include "svstylization/StyleRule.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orv {

namespace {

// Carriage returns count as blanks, so a file with CRLF line ends parses like one with LF.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A rule file is a few lines; anything much larger is not one.
constexpr std::uintmax_t kMaxRuleFileSize = 64 * 1024;

} // namespace

std::shared_ptr<StyleRule> StyleRuleIO::ParseRule(const std::wstring& name, const std::string& text,
                                                  std::string& error) {
    std::wstring className;
    std::wstring filter;
    bool haveFilter = false;
    std::vector<StyleRule::Assignment> assignments;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // Only the first colon splits the line, so a value may hold more: "set: _RuleStyle = A:B"
        // gives the key "set" and the value "_RuleStyle = A:B".
        const auto colon = trimmed.find(':');
        if (colon == std::string::npos) {
            error = "line " + std::to_string(number) + ": no \"key: value\"";
            return nullptr;
        }
        const std::string key = Trim(trimmed.substr(0, colon));
        const std::string value = Trim(trimmed.substr(colon + 1));
        if (key == "class") {
            // An empty className stands for "no class line yet", which is why an empty value is
            // refused here as well.
            if (!className.empty() || value.empty()) {
                error = "line " + std::to_string(number) + ": one class name is needed";
                return nullptr;
            }
            className = A2W_SLOW(value);
        } else if (key == "filter") {
            // A flag, not filter.empty(), since a "filter:" line without text is accepted and
            // still counts as the one filter.
            if (haveFilter) {
                error = "line " + std::to_string(number) + ": a second filter";
                return nullptr;
            }
            haveFilter = true;
            filter = A2W_SLOW(value);
        } else if (key == "set") {
            const auto equals = value.find('=');
            // A missing '=' and a missing column both end as an empty column and share one error,
            // so equals + 1 below is only reached with a real position.
            const std::string column =
                equals == std::string::npos ? std::string() : Trim(value.substr(0, equals));
            if (column.empty()) {
                error = "line " + std::to_string(number) + ": \"set: column = value\" expected";
                return nullptr;
            }
            assignments.emplace_back(A2W_SLOW(column), A2W_SLOW(Trim(value.substr(equals + 1))));
        } else {
            error = "line " + std::to_string(number) + ": unknown key \"" + key + "\"";
            return nullptr;
        }
    }
    if (className.empty()) {
        error = "no class";
        return nullptr;
    }
    if (assignments.empty()) {
        error = "no value to set";
        return nullptr;
    }
    return std::make_shared<StyleRule>(name, std::move(className), std::move(filter),
                                       std::move(assignments));
}

bool StyleRuleIO::ReadStyleRules(const std::wstring& folder,
                                 std::vector<std::shared_ptr<StyleRule>>& rules) {
    namespace fs = std::filesystem;
    const fs::path dir(W2A_SLOW(folder));
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        // A folder may carry the extension too, hence the test for a regular file.
        if (it->path().extension() == ".rule" && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    if (ec) {
        ORV_LOG_WARN("Style rules: cannot read the folder " << folder << ": "
                                                            << A2W_SLOW(ec.message()));
        return false;
    }
    // Directory iteration has no set order; sorting fixes the order in which callers get, and so
    // usually bind, the rules.
    std::sort(files.begin(), files.end());
    std::vector<std::shared_ptr<StyleRule>> read;
    for (const fs::path& file : files) {
        const std::wstring path = A2W_SLOW(file.string());
        const std::uintmax_t size = fs::file_size(file, ec);
        std::ifstream in(file, std::ios::binary);
        if (ec || size > kMaxRuleFileSize || !in) {
            ORV_LOG_WARN("Style rules: cannot read " << path);
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        std::shared_ptr<StyleRule> rule =
            ParseRule(A2W_SLOW(file.stem().string()), text.str(), error);
        if (!rule) {
            ORV_LOG_WARN("Style rules: " << path << ": " << A2W_SLOW(error));
            return false;
        }
        read.push_back(std::move(rule));
    }
    rules.insert(rules.end(), read.begin(), read.end());
    return true;
}

} // namespace orv
