/*
 * Finds the coordinate system a text names and fills in its code, WKT, units and EPSG number. An
 * EPSG number is first translated to a dictionary code; the result is tried as a code and then as
 * WKT. Exceptions from the coordinate library end here and become a fallback or a false result.
 */
#include "ModelCoordSys.h"

#include "csmap/CoordinateSystemFactory.h"
#include "csmap/Exception.h"

#include <cwctype>

namespace orv {

namespace {

// "EPSG:n" or a bare number of four or five digits: the EPSG number, else empty.
std::wstring EpsgNumber(const std::wstring& text) {
    std::wstring rest = text;
    // The prefix is compared in upper case, so "epsg:32632" also leaves 32632.
    if (rest.size() >= 5) {
        std::wstring prefix = rest.substr(0, 5);
        for (wchar_t& c : prefix)
            c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
        if (prefix == L"EPSG:")
            rest = rest.substr(5);
    }
    if (rest.size() != 4 && rest.size() != 5)
        return std::wstring();
    for (wchar_t c : rest)
        if (c < L'0' || c > L'9')
            return std::wstring();
    return rest;
}

} // namespace

bool ModelCoordSys::Resolve(const std::wstring& text, ModelCoordSys& out) {
    // Clears values left from an earlier call before any early return.
    out = ModelCoordSys();
    if (text.empty())
        return false;
    const csmap::CoordinateSystemFactory factory;
    std::wstring key = text;
    try {
        const std::wstring number = EpsgNumber(text);
        // If the translation throws or gives nothing, key stays the text as given.
        if (!number.empty()) {
            const std::wstring code =
                factory.ConvertCode(number, csmap::CodeFormatEpsg, csmap::CodeFormatDictionary);
            if (!code.empty())
                key = code;
        }
    } catch (const csmap::Exception&) {
    }
    std::shared_ptr<csmap::CoordinateSystem> cs;
    bool fromWkt = false;
    try {
        cs = factory.CreateFromCode(key);
    } catch (const csmap::Exception&) {
        try {
            cs = factory.Create(key);
            fromWkt = true;
        } catch (const csmap::Exception&) {
            return false;
        }
    }
    if (!cs)
        return false;
    try {
        out.code = cs->GetCode();
        // A system given as WKT keeps the text it was given.
        out.wkt = fromWkt ? key : cs->ToWkt();
        out.units = cs->GetUnits();
        if (!out.code.empty()) {
            const std::wstring epsg =
                factory.ConvertCode(out.code, csmap::CodeFormatDictionary, csmap::CodeFormatEpsg);
            // At most eight digits, so the value stays below 100000000 and fits an int. A
            // character that is no digit resets it to 0, meaning no EPSG code.
            if (!epsg.empty() && epsg.size() < 9) {
                int value = 0;
                for (wchar_t c : epsg) {
                    if (c < L'0' || c > L'9') {
                        value = 0;
                        break;
                    }
                    value = value * 10 + (c - L'0');
                }
                out.epsg = value;
            }
        }
    } catch (const csmap::Exception&) {
        return false;
    }
    // The code may be empty, but a system without WKT counts as unresolved because the WKT is what
    // gets stored.
    return !out.wkt.empty();
}

} // namespace orv
