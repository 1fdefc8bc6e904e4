#pragma once

#include <cstdint>
#include <string>

#include "svcore/Mat.h"
#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

// Static text functions: code pages, number, colour, vector and matrix texts, splitting,
// escaping, GUIDs and unique names. Functions that pass a wide string on to a C library
// routine or the code-page converter stop at its first NUL.
class SVCORE_EXPORT StringUtils {
public:
    // Fixed type: any number a caller passes is a value, and an unknown one shortens nothing.
    enum EllipsesPos : int { EllipsesStart = 0, EllipsesMiddle = 1, EllipsesEnd = 2 };

    // Code pages (through iconv; UTF-8 through the project's UTF-8 engine, with the rules of
    // svcore/Utf8.h). Characters missing in the target get "?"; undecodable bytes become
    // U+FFFD. In code page 1252 the five unassigned
    // bytes map to U+0081, U+008D, U+008F, U+0090, U+009D and back, so every byte round-trips.
    // The "ACP" is the code set of the current C locale.
    static std::string WString2AcpString(const std::wstring& text);
    static std::string WString2AnsiString(const std::wstring& text);
    static std::string WString2Utf8String(const std::wstring& text);
    static std::wstring AcpString2WString(const std::string& text);
    static std::wstring AnsiString2WString(const std::string& text);
    static std::wstring Utf8String2WString(const std::string& text);
    // Leaves out untouched when text is null or empty.
    static void Utf8String2WString(std::wstring& out, const char* text);
    static bool SupportedInAcp(const std::wstring& text);

    // Numbers, booleans, colours, vectors and matrices.
    static std::wstring Int2String(int64_t value, unsigned width = 0, wchar_t fill = L' ');
    static int64_t String2Int(const std::wstring& text, int64_t defaultValue = 0);
    static bool String2IntC(const std::wstring& text, int64_t& out);
    static bool String2IntC(const std::wstring& text, int& out);
    static double String2Double(const std::wstring& text, double defaultValue = 0.0);
    static bool String2DoubleC(const std::wstring& text, double& out);
    static bool String2FloatC(const std::wstring& text, float& out);
    // Converts the texts in order into the sink; at the first text that does not convert,
    // stores its index and returns false. Returns true early when the sink asks to stop.
    static bool String2DoubleC(const IDataArray<const std::wstring>& texts,
                               IEnumerate<double>& sink, unsigned& failedIndex);
    static bool String2FloatC(const IDataArray<const std::wstring>& texts, IEnumerate<float>& sink,
                              unsigned& failedIndex);
    // precision < 0: general notation, 15 significant digits; otherwise fixed notation with
    // that many decimals. A NaN is written as "0".
    static std::wstring Double2String(double value, int precision = -1);
    static std::wstring Bool2String(bool value, bool numeric = false);
    static bool String2Bool(const std::wstring& text, bool defaultValue = false);
    // "xRRGGBBAA", upper-case.
    static std::wstring Color2String(const Color4B& color);
    // "xRRGGBB" or "#RRGGBB" (alpha 255), "xRRGGBBAA" or "#RRGGBBAA"; out changes only on
    // success.
    static bool String2Color(Color4B& out, const std::wstring& text);
    static bool IsColor(const std::wstring& text);
    // "x, y, z"; components the text does not give keep the default's.
    static Vec3d String2Vector(const std::wstring& text, const Vec3d& defaultValue = Vec3d());
    // Elements row by row, 15 significant digits.
    static std::wstring Mat2d2String(const Mat2d& m, wchar_t columnSeparator = L',',
                                     wchar_t rowSeparator = L';');
    static std::wstring Mat3d2String(const Mat3d& m, wchar_t columnSeparator = L',',
                                     wchar_t rowSeparator = L';');
    static std::wstring Mat4d2String(const Mat4d& m, wchar_t columnSeparator = L',',
                                     wchar_t rowSeparator = L';');
    // Any malformed text gives the identity.
    static Mat2d String2Mat2d(const std::wstring& text, wchar_t columnSeparator = L',',
                              wchar_t rowSeparator = L';');
    static Mat3d String2Mat3d(const std::wstring& text, wchar_t columnSeparator = L',',
                              wchar_t rowSeparator = L';');
    static Mat4d String2Mat4d(const std::wstring& text, wchar_t columnSeparator = L',',
                              wchar_t rowSeparator = L';');

    // Text handling.
    static std::wstring TrimLeft(const std::wstring& text);
    static std::wstring TrimRight(const std::wstring& text);
    static std::wstring Trim(const std::wstring& text);
    static std::wstring EllipsesShorten(const std::wstring& text, unsigned maximum,
                                        EllipsesPos position);
    // Delivers the pieces between separators (possibly empty) and ignores the sink's
    // result. False for an empty text (nothing delivered) and for an empty separator (the
    // whole text delivered once).
    static bool Split(const std::wstring& text, const std::wstring& separator,
                      IEnumerate<const wchar_t*>& sink);
    // Inserted text is never searched again; an empty what leaves the text as it is.
    static std::wstring Replace(const std::wstring& text, const std::wstring& what,
                                const std::wstring& with);
    static std::wstring ToLowerCase(const std::wstring& text);
    static std::wstring ToUpperCase(const std::wstring& text);
    // Without case sensitivity only characters below U+0100 fold.
    static bool StartsWith(const std::wstring& text, const std::wstring& prefix,
                           bool caseSensitive = true);
    static bool EndsWith(const std::wstring& text, const std::wstring& suffix,
                         bool caseSensitive = true);
    static bool Contains(const std::wstring& text, const std::wstring& part,
                         bool caseSensitive = true);
    // Makes name differ from every entry of names by appending or raising a " (n)" counter;
    // true when it already differed.
    static bool IsNameUnique(const IDataArray<const std::wstring>& names, std::wstring& name);
    static std::wstring xmlEncode(const std::wstring& text);
    // Percent-encoding; the result is UTF-8.
    static std::string urlEncode(const std::wstring& text, bool keepReserved = false);
    // A new UUID, upper-case with hyphens.
    static std::wstring CreateGUID();
};

} // namespace orv
