/*
 * Holds the table of coordinate system codes and answers lookups in it. The constructor adds the
 * built-in entries first and then those parsed from the optional CSV file; both go through Add,
 * where a later entry replaces an earlier one with the same code. After that the single instance
 * is const, so the entry pointers returned by the lookups stay valid and can be shared between
 * threads. A separate function writes the WKT of an arbitrary X-Y system from its name and unit.
 */
#include "Dictionary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Proj.h"

namespace csmap {
namespace detail {
namespace {

// Leaves the unit null, which marks the entry as an earth system whose details come from its
// target.
DictionaryEntry EarthEntry(const wchar_t* code, const wchar_t* target, const wchar_t* key,
                           const std::wstring& description, const wchar_t* category) {
    DictionaryEntry e;
    e.code = code;
    e.target = target;
    // The key is made a string first because comparing two wchar_t pointers would compare
    // addresses, not text.
    e.projectionCode = std::wstring(key) == L"LL" ? ProjectionLongLat : ProjectionOther;
    e.projectionKey = key;
    e.description = description;
    e.category = category;
    return e;
}

DictionaryEntry XYEntry(const std::wstring& code, int unitCode, const std::wstring& unitLabel,
                        int projectionCode) {
    DictionaryEntry e;
    e.code = code;
    e.unit = Units::ByCode(unitCode);
    e.projectionCode = projectionCode;
    e.projectionKey = projectionCode == ProjectionNonEarth ? L"NERTH" : L"NERTH-SRT";
    e.description = L"Arbitrary X-Y Coordinates (" + unitLabel + L")";
    e.category = L"Arbitrary X-Y";
    return e;
}

// Splits one line at the commas outside quotes. Inside quotes a comma is kept and a doubled quote
// stands for one, so A,"x, ""y""" gives the two fields A and x, "y".
std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    // Steps over the second quote of the pair; otherwise it would be taken for the
                    // closing one.
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it. An empty last column is kept this way too.
    fields.push_back(field);
    for (auto& f : fields) {
        // Trimming the carriage return matters because the file is read in binary mode and may
        // have Windows line ends. A field of blanks becomes empty.
        size_t b = f.find_first_not_of(" \t\r");
        size_t e = f.find_last_not_of(" \t\r");
        f = b == std::string::npos ? std::string() : f.substr(b, e - b + 1);
    }
    return fields;
}

} // namespace

std::vector<DictionaryEntry> Dictionary::ParseCsv(const std::string& text) {
    std::vector<DictionaryEntry> out;
    std::istringstream in(text);
    std::string line;
    // Lines are cut before quotes are looked at, so a quoted field cannot span two lines.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto f = SplitCsvLine(line);
        // Drops rows without a code or definition column, and the header row, recognized by its
        // first field Code.
        if (f.size() < 2 || f[0].empty() || f[0] == "Code")
            continue;
        DictionaryEntry e;
        e.code = FromUtf8(f[0].c_str());
        std::wstring def = FromUtf8(f[1].c_str());
        if (f.size() > 2)
            e.description = FromUtf8(f[2].c_str());
        e.category = f.size() > 3 && !f[3].empty() ? FromUtf8(f[3].c_str()) : L"User defined";
        // A definition needs text on both sides of its first colon. EPSG:31467 splits into EPSG
        // and 31467, while :31467 and EPSG: are skipped.
        size_t colon = def.find(L':');
        if (colon == std::wstring::npos || colon == 0 || colon + 1 == def.size())
            continue;
        // Upper case here lets epsg:31467 in the file match the exact comparison in FindByTarget.
        std::wstring head = AsciiUpper(def.substr(0, colon));
        std::wstring rest = def.substr(colon + 1);
        if (head == L"XY" || head == L"XY-SRT") {
            e.unit = Units::ByName(rest);
            // An arbitrary X-Y system is measured in lengths, so an unknown unit or an angle such
            // as Degree drops the row.
            if (!e.unit || !e.unit->linear)
                continue;
            e.projectionCode = head == L"XY" ? ProjectionNonEarth : ProjectionNonEarthScaleRotation;
            e.projectionKey = head == L"XY" ? L"NERTH" : L"NERTH-SRT";
        } else {
            e.target = head + L":" + rest;
        }
        out.push_back(std::move(e));
    }
    return out;
}

Dictionary::Dictionary() {
    Add(EarthEntry(L"LL84", L"EPSG:4326", L"LL", L"WGS 84 longitude/latitude, degrees", L"World"));
    Add(EarthEntry(L"WGS84.PseudoMercator", L"EPSG:3857", L"Popular Visualisation Pseudo Mercator",
                   L"WGS 84 / Pseudo-Mercator", L"World"));
    // The northern zones go in first, which gives the category its order from 1N to 60S.
    for (int south = 0; south < 2; ++south) {
        for (int zone = 1; zone <= 60; ++zone) {
            std::wstring z = std::to_wstring(zone);
            std::wstring code = L"UTM84-" + z + (south ? L"S" : L"N");
            // Zone 32 north becomes EPSG:32632 and zone 33 south EPSG:32733.
            std::wstring target = L"EPSG:" + std::to_wstring((south ? 32700 : 32600) + zone);
            std::wstring description =
                L"UTM Zone " + z + (south ? L", Southern Hemisphere" : L", Northern Hemisphere") +
                L", WGS 84, Meter";
            Add(EarthEntry(code.c_str(), target.c_str(), L"Transverse Mercator", description,
                           L"UTM, WGS84"));
        }
    }
    // North American Datum 1983, the zones EPSG numbers (1 to 23 north).
    for (int zone = 1; zone <= 23; ++zone) {
        std::wstring z = std::to_wstring(zone);
        std::wstring code = L"UTM83-" + z;
        std::wstring target = L"EPSG:" + std::to_wstring(26900 + zone);
        std::wstring description = L"UTM Zone " + z + L", Northern Hemisphere, NAD 83, Meter";
        Add(EarthEntry(code.c_str(), target.c_str(), L"Transverse Mercator", description,
                       L"UTM, NAD83"));
    }
    Add(XYEntry(L"XY-M", UnitMeter, L"Meters", ProjectionNonEarth));
    Add(XYEntry(L"XY-KM", UnitKilometer, L"Kilometers", ProjectionNonEarth));
    Add(XYEntry(L"XY-CM", UnitCentimeter, L"Centimeters", ProjectionNonEarth));
    Add(XYEntry(L"XY-MM", UnitMillimeter, L"Millimeters", ProjectionNonEarth));
    Add(XYEntry(L"XY-FT", UnitUSSurveyFoot, L"US Survey Feet", ProjectionNonEarth));
    Add(XYEntry(L"XY-IFT", UnitFoot, L"International Feet", ProjectionNonEarth));
    Add(XYEntry(L"XY-IN", UnitInch, L"Inches", ProjectionNonEarth));
    Add(XYEntry(L"XY-YD", UnitYard, L"Yards", ProjectionNonEarth));
    Add(XYEntry(L"XY-MI", UnitMile, L"Statute Miles", ProjectionNonEarth));

    const char* folder = std::getenv("TUTELA_DICTIONARY_PATH");
    // With the variable unset or empty, or the file not readable, the dictionary quietly keeps
    // just its built-in entries.
    if (folder && *folder) {
        std::string path = std::string(folder) + "/Dictionary.csv";
        std::ifstream file(path, std::ios::binary);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            // Runs after the built-in entries are in place, so that a row of the file can replace
            // one of them.
            for (auto& e : ParseCsv(text.str()))
                Add(std::move(e));
        }
    }
}

void Dictionary::Add(DictionaryEntry entry) {
    // Categories are listed once each, in the order of their first appearance.
    if (std::find(m_categories.begin(), m_categories.end(), entry.category) == m_categories.end())
        m_categories.push_back(entry.category);
    for (auto& e : m_entries) {
        if (e.code == entry.code) {
            // Replacing in place keeps the entry's position, which decides the order in InCategory
            // and the winner in FindByTarget.
            e = std::move(entry);
            return;
        }
    }
    m_entries.push_back(std::move(entry));
}

const Dictionary& Dictionary::Instance() {
    // Built on the first call, by one thread while others wait. The environment variable must be
    // set before then; later changes have no effect.
    static const Dictionary dictionary;
    return dictionary;
}

const DictionaryEntry* Dictionary::Find(const std::wstring& code) const {
    // The comparison is exact, including upper and lower case.
    for (const auto& e : m_entries)
        if (e.code == code)
            return &e;
    return nullptr;
}

const DictionaryEntry* Dictionary::FindByTarget(const std::wstring& authCode) const {
    // Arbitrary X-Y entries have an empty target, so an empty argument would otherwise match one
    // of them.
    if (authCode.empty())
        return nullptr;
    // When several entries share a target, the earliest in the table wins.
    for (const auto& e : m_entries)
        if (e.target == authCode)
            return &e;
    return nullptr;
}

std::vector<const DictionaryEntry*> Dictionary::InCategory(const std::wstring& category) const {
    std::vector<const DictionaryEntry*> out;
    for (const auto& e : m_entries)
        if (e.category == category)
            out.push_back(&e);
    return out;
}

std::wstring EngineeringWkt(const std::wstring& name, const UnitInfo& unit) {
    char factor[64];
    // Seventeen significant digits are enough for a double to be read back unchanged, so the unit
    // factor survives the round trip through text.
    std::snprintf(factor, sizeof(factor), "%.17g", unit.toBase);
    std::wstring quotedName;
    // WKT writes a quote inside a quoted name as two, so Site "A" becomes Site ""A"".
    for (wchar_t c : name)
        quotedName += c == L'"' ? std::wstring(L"\"\"") : std::wstring(1, c);
    return L"LOCAL_CS[\"" + quotedName + L"\",LOCAL_DATUM[\"Arbitrary X-Y\",32767],UNIT[\"" +
           FromUtf8(unit.projName) + L"\"," + FromUtf8(factor) +
           L"],AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH]]";
}

} // namespace detail
} // namespace csmap
