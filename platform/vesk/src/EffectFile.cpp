/*
 * Reads effect files, which hold a small header of techniques, passes and samplers followed by
 * GLSL code, and turns them into shader source. ParseEffectFile checks the header line by line,
 * then expands the includes of the code into one text. StageSource wraps that text with the
 * prelude, macros and a generated main() for one stage of a pass. Line numbers encode the source
 * they came from throughout, which lets TranslateLog map compiler messages back to files and
 * lines.
 */
#include "EffectFile.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "svutf8/Utf8Engine.h"

namespace Vesk {
namespace Devices {
namespace detail {

namespace fs = std::filesystem;

namespace {

const int kMaxIncludeDepth = 16;
// Line numbers carry the source: the compiler reports line L of source
// L / kLineBase (0 the prelude, 1 the effect file, then includes).
const int kLineBase = 100000;
// Source number of the generated main() that calls a pass's entry function.
const int kEntrySource = 999;
// Every include is a source number of its own, below the entry function's; a file may be
// included many times over (each of 16 nested files including the next twice is 65,536
// includes), so the count and the code they expand to are bounded.
const int kMaxSources = 512;
const std::size_t kMaxCodeBytes = std::size_t(16) << 20;

// Fails only when the file cannot be opened; an empty file succeeds with empty text. Binary mode
// keeps carriage returns, which Trim later removes from header and include lines.
bool ReadFile(const std::wstring& path, std::string* out) {
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// Compiler logs and header words are ASCII; anything else is shown as '?'.
std::wstring WidenAscii(const std::string& s) {
    std::wstring w;
    w.reserve(s.size());
    for (unsigned char c : s)
        w += c < 0x80 ? wchar_t(c) : L'?';
    return w;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// The blanks of the header are those of GLSL and of the stream that splits words.
const char kBlanks[] = " \t\r\n\f\v";

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(kBlanks), e = s.find_last_not_of(kBlanks);
    // A string of blanks alone has no first position, and this test returns an empty string before
    // npos can be used as an offset.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool IsIdentifier(const std::string& s) {
    // The cast matters because isalpha and isalnum are undefined for negative char values, which
    // bytes above 127 can be.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

std::wstring At(const std::wstring& path, int line) {
    return path + L":" + std::to_wstring(line) + L": ";
}

// Carries what all levels of one recursive expansion share. The position of a file in
// desc->sources is its source number, so entries may be appended but never reordered. After a
// failure, error holds the message and the output may contain part of the code.
struct Expander {
    std::vector<std::wstring> includeFolders;
    EffectFileDesc* desc;
    std::wstring* error;

    // Appends the lines of text (from source number src, its first line being
    // firstLine) to out, replacing include lines.
    bool Expand(const std::string& text, int src, int firstLine, const std::wstring& file,
                int depth, std::string* out) {
        std::istringstream in(text);
        std::string line;
        int n = firstLine;
        *out += "#line " + std::to_string(src * kLineBase + firstLine) + "\n";
        while (std::getline(in, line)) {
            if (n >= kLineBase - 1) {
                *error =
                    file + L": more than " + std::to_wstring(kLineBase - 2) + L" lines in one file";
                return false;
            }
            // Measured on the shared output before each line, so it bounds the whole expansion and
            // not one file. The text can exceed the limit by the last line added.
            if (out->size() > kMaxCodeBytes) {
                *error = At(file, n) + L"the code with its includes is larger than " +
                         std::to_wstring(kMaxCodeBytes >> 20) + L" MiB";
                return false;
            }
            std::string t = Trim(line);
            if (t.compare(0, 8, "#include") == 0) {
                // A single quote mark gives a == b and is refused here. An empty name between two
                // marks passes and fails later as a file that is not found.
                size_t a = t.find('"'), b = t.rfind('"');
                if (a == std::string::npos || b <= a) {
                    *error = At(file, n) + L"#include needs a file name in quotes";
                    return false;
                }
                const std::string bytes = t.substr(a + 1, b - a - 1);
                const std::wstring name =
                    svutf8::FromUtf8(bytes.data(), bytes.data() + bytes.size());
                // Converting back and comparing with the original bytes catches malformed UTF-8
                // that the decoder did not keep intact. An embedded NUL is refused because it
                // would cut the path short when the file is opened.
                if (svutf8::ToUtf8(name.data(), name.data() + name.size()) != bytes ||
                    name.find(L'\0') != std::wstring::npos) {
                    *error = At(file, n) + L"#include names a file that is not UTF-8 text";
                    return false;
                }
                // The effect file has depth 0, so a chain of 16 includes is accepted and the 17th
                // refused. This also ends the recursion of a file that includes itself.
                if (depth >= kMaxIncludeDepth) {
                    *error = At(file, n) + L"includes nest too deep";
                    return false;
                }
                // Two entries are the prelude and the effect file, which leaves 510 includes. The
                // highest source number is then 511, well below kEntrySource.
                if (desc->sources.size() >= size_t(kMaxSources)) {
                    *error = At(file, n) + L"more than " + std::to_wstring(kMaxSources - 2) +
                             L" files are included in all";
                    return false;
                }
                // The folder of the including file is searched first. For nested includes, file is
                // the path found for the parent, so names resolve relative to that parent.
                std::vector<std::wstring> folders{fs::path(file).parent_path().wstring()};
                folders.insert(folders.end(), includeFolders.begin(), includeFolders.end());
                std::wstring found = FindEffectFile(name, folders);
                std::string included;
                if (found.empty() || !ReadFile(found, &included)) {
                    *error = At(file, n) + L"include file not found: " + name;
                    return false;
                }
                // Taken before the recursion, which appends further sources. Once the include has
                // been expanded, a #line directive returns the numbering to the line after it in
                // this file.
                int sub = int(desc->sources.size());
                desc->sources.push_back(found);
                if (!Expand(included, sub, 1, found, depth + 1, out))
                    return false;
                *out += "#line " + std::to_string(src * kLineBase + n + 1) + "\n";
            } else {
                *out += line;
                *out += '\n';
            }
            ++n;
        }
        return true;
    }
};

} // namespace

// Asks the dynamic linker which module contains this very function and looks beside it: a library
// at /opt/app/lib/liba.so gives /opt/app/lib/effects/vesk. The result is worked out once and is
// empty if the module cannot be determined.
std::wstring LayerEffectFolder() {
    static const std::wstring folder = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&LayerEffectFolder), &info) || !info.dli_fname)
            return std::wstring();
        return (fs::path(info.dli_fname).parent_path() / "effects" / "vesk").wstring();
    }();
    return folder;
}

// Backslashes count as separators. An absolute name is tried as it stands, without the folders;
// otherwise the first folder that holds a regular file of that name wins. An empty result means
// not found.
std::wstring FindEffectFile(const std::wstring& name, const std::vector<std::wstring>& folders) {
    if (name.empty())
        return {};
    std::wstring n = name;
    std::replace(n.begin(), n.end(), L'\\', L'/');
    std::error_code ec;
    if (n[0] == L'/')
        return fs::is_regular_file(fs::path(n), ec) ? n : std::wstring();
    for (const auto& folder : folders) {
        // An empty folder would make the path relative to the working directory of the process, so
        // it is skipped.
        if (folder.empty())
            continue;
        fs::path p = fs::path(folder) / fs::path(n);
        if (fs::is_regular_file(p, ec))
            return p.wstring();
    }
    return {};
}

// Until both the effect file and the prelude have been read, a failure leaves out unchanged. After
// that out is reset, and a later failure can leave it partly filled, so use it only when the
// result is true.
bool ParseEffectFile(const std::wstring& path, const std::vector<std::wstring>& includeFolders,
                     EffectFileDesc* out, std::wstring* error) {
    std::string text;
    if (!ReadFile(path, &text)) {
        *error = path + L": effect file cannot be read";
        return false;
    }
    std::string preludeText;
    std::wstring prelude = FindEffectFile(L"VeskPrelude.fxh", {LayerEffectFolder()});
    if (prelude.empty() || !ReadFile(prelude, &preludeText)) {
        *error = L"the layer's prelude VeskPrelude.fxh is missing from " + LayerEffectFolder();
        return false;
    }
    *out = EffectFileDesc();
    out->path = path;
    // The order fixes the source numbers: the prelude is 0 and the effect file 1, the number
    // passed to Expand below. Includes follow from 2.
    out->sources = {prelude, path};
    out->prelude = preludeText;

    std::istringstream in(text);
    std::string line;
    int n = 0;
    bool code = false;
    // Testing code before getline matters: once the glsl line is found, no further line is taken,
    // and the stream stands at the first line of code.
    while (!code && std::getline(in, line)) {
        ++n;
        std::string t = Trim(line);
        // Comments are recognised only at the start of a line. After a pass, a trailing comment
        // would be read as settings and rejected.
        if (t.empty() || t.compare(0, 2, "//") == 0)
            continue;
        std::vector<std::string> w = Words(t);
        if (w.empty())
            continue;
        if (w[0] == "glsl" && w.size() == 1) {
            code = true;
        } else if (w[0] == "technique") {
            if (w.size() != 2 || !IsIdentifier(w[1])) {
                *error = At(path, n) + L"technique needs one name";
                return false;
            }
            for (const auto& tech : out->techniques)
                if (tech.name == w[1]) {
                    *error = At(path, n) + L"technique " + WidenAscii(w[1]) + L" is defined twice";
                    return false;
                }
            out->techniques.push_back({w[1], {}});
        } else if (w[0] == "pass") {
            if (out->techniques.empty()) {
                *error = At(path, n) + L"pass outside a technique";
                return false;
            }
            EffectPassDesc p;
            // The second word is taken as the name whatever it looks like. In "pass vertex=a
            // fragment=b" the name becomes "vertex=a", and the line fails for want of a vertex
            // function.
            p.name = w.size() > 1 ? w[1] : std::string();
            for (size_t i = 2; i < w.size(); ++i) {
                // A word without '=' becomes a key with an empty value, which fails IsIdentifier
                // and ends in the error below. Settings may come in either order, and a repeated
                // one replaces the earlier.
                size_t eq = w[i].find('=');
                std::string key = w[i].substr(0, eq),
                            value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
                if (key == "vertex" && IsIdentifier(value))
                    p.vertex = value;
                else if (key == "fragment" && IsIdentifier(value))
                    p.fragment = value;
                else {
                    *error = At(path, n) + L"unknown pass setting " + WidenAscii(w[i]);
                    return false;
                }
            }
            if (p.vertex.empty() || p.fragment.empty()) {
                *error = At(path, n) + L"pass needs vertex= and fragment= functions";
                return false;
            }
            out->techniques.back().passes.push_back(p);
        } else if (w[0] == "sampler") {
            if (w.size() != 3 || !IsIdentifier(w[1]) || !IsIdentifier(w[2])) {
                *error = At(path, n) + L"sampler needs a name and the texture it filters";
                return false;
            }
            out->samplers.push_back({w[1], w[2]});
        } else {
            *error = At(path, n) + L"unknown header line: " + WidenAscii(t);
            return false;
        }
    }
    if (!code) {
        *error = path + L": no glsl line starts the code";
        return false;
    }
    if (out->techniques.empty()) {
        *error = path + L": no technique";
        return false;
    }
    // This can be checked only after the whole header, because passes follow their technique on
    // later lines.
    for (const auto& tech : out->techniques)
        if (tech.passes.empty()) {
            *error = path + L": technique " + WidenAscii(tech.name) + L" has no pass";
            return false;
        }
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Expander x{includeFolders, out, error};
    return x.Expand(rest, 1, n + 1, path, 0, &out->code);
}

// Both stages get the same text apart from the stage macro and the function called by main().
// #version has to come first, and the macros precede the prelude so that it and the code can both
// test them. A macro with an empty definition is given the value 1.
std::string StageSource(const EffectFileDesc& d, const EffectPassDesc& pass, bool vertex,
                        const std::vector<ShaderMacro>& macros) {
    std::string s = "#version 450 core\n";
    s += vertex ? "#define SV_VERTEX_SHADER 1\n" : "#define SV_FRAGMENT_SHADER 1\n";
    for (const auto& m : macros)
        s += "#define " + m.Name + " " + (m.Definition.empty() ? "1" : m.Definition) + "\n";
    s += "#line 1\n";
    s += d.prelude;
    // Ends the prelude's last line in case the file does not, because the #line directive that
    // opens the code must stand on a line of its own.
    s += "\n";
    s += d.code;
    s += "\n#line " + std::to_string(kEntrySource * kLineBase + 1) + "\nvoid main() { " +
         (vertex ? pass.vertex : pass.fragment) + "(); }\n";
    return s;
}

std::wstring TranslateLog(const std::string& log, const EffectFileDesc& d) {
    std::wstring out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Mesa writes "S:L(C): message"; the source is in L (see kLineBase).
        size_t colon = line.find(':'), paren = line.find('(');
        bool parsed = false;
        if (colon != std::string::npos && paren != std::string::npos && colon < paren) {
            std::string src = line.substr(0, colon),
                        num = line.substr(colon + 1, paren - colon - 1);
            size_t close = line.find("):", paren);
            // The digit checks come before std::stoul, which throws on text that is not a number.
            // Lines that fail them go through the fallback below.
            if (!src.empty() && !num.empty() && close != std::string::npos &&
                std::all_of(src.begin(), src.end(), ::isdigit) &&
                std::all_of(num.begin(), num.end(), ::isdigit)) {
                const unsigned long encoded = std::stoul(num);
                const size_t s = encoded / kLineBase;
                num = std::to_string(encoded % kLineBase);
                std::wstring file = s < d.sources.size() ? d.sources[s]
                                    : s == size_t(kEntrySource)
                                        ? d.path + L" (entry function of a pass)"
                                        : L"<generated>";
                out += file + L":" + WidenAscii(num) + L":" + WidenAscii(line.substr(close + 2));
                parsed = true;
            }
        }
        // Messages without a recognisable position are attributed to the effect file, while empty
        // lines stay empty.
        if (!parsed && !line.empty())
            out += d.path + L": " + WidenAscii(line);
        out += L"\n";
    }
    while (!out.empty() && out.back() == L'\n')
        out.pop_back();
    return out;
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
