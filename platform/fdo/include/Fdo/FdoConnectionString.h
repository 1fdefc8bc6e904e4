#pragma once
// Parsing and printing of "Key=value;Key2=\"quoted value\"" connection strings: the one
// parser and password masker of the project.
#include "Fdo/FdoApiExport.h"
#include "Fdo/FdoTypes.h"

#include <string>
#include <utility>
#include <vector>

class FDOAPI_EXPORT FdoConnectionString {
public:
    typedef std::vector<std::pair<std::wstring, std::wstring>> Pairs;
    /// Splits at ';' outside double quotes. Keys and unquoted values are
    /// trimmed; a value in double quotes is taken as written (it cannot hold a
    /// double quote). Throws FdoConnectionException* on a part without '=',
    /// an empty key, an unterminated quote or text after a closing quote.
    static Pairs Parse(FdoString* text);
    /// The writer of this grammar: each pair as "key=value", joined by `separator`; a value
    /// holding ';', '=' or blanks at its edges goes between double quotes, so that Parse gives
    /// the pairs back. False, with `out` untouched, when a value holds a double quote (the
    /// grammar cannot carry it); `refused` (when given) is then the index of that pair.
    static bool Write(const Pairs& pairs, FdoString* separator, std::wstring& out,
                      size_t* refused = nullptr);
    /// The value of `key` (compared ignoring case), or null.
    static const std::wstring* Find(const Pairs& pairs, FdoString* key);

    /// One part of a text as Split finds it.
    struct Part {
        std::wstring text;  ///< the part as written, without its ';'
        std::wstring key;   ///< trimmed; empty when the part has no '='
        std::wstring value; ///< trimmed, without its double quotes
        bool hasEquals = false;
    };
    /// The parts between the ';' outside double quotes, empty ones included,
    /// so that joining their texts with ';' gives the text back. Never throws:
    /// `wellFormed` (when given) tells whether Parse takes the text; a quote
    /// left open runs to the end.
    static std::vector<Part> Split(FdoString* text, bool* wellFormed = nullptr);

    /// True for the keys whose values are secrets: "Password", "PWD",
    /// "Passwd" and "Pass", ignoring case and spaces around.
    static bool IsPasswordKey(FdoString* key);
    /// The text with the values of password keys replaced by "*****", the
    /// secrets of a data-source name (the whole text or a key's value) as
    /// MaskEmbedded hides them, and the passwords of URLs anywhere else: the only
    /// form in which a connection string may be printed or put into a message. A text Parse refuses
    /// is masked from its first password key to its end (whatever quoting it meant).
    static std::wstring Mask(FdoString* text);
    /// The same with another placeholder; with `keepEmpty`, empty password
    /// values of a well-formed text stay empty. This is also the form in
    /// which a connection string is stored.
    static std::wstring Mask(FdoString* text, FdoString* placeholder, bool keepEmpty);

    /// True for a data-source name in GDAL's own syntax rather than "Key=value"
    /// pairs: a driver prefix of two or more letters, digits or '_' and a ':'
    /// before any '=' or ';' ("PG:...", "ODBC:...", "MySQL:...", a URL), or a path
    /// into one of GDAL's virtual file systems ("/vsicurl/http://...", "/vsizip/...").
    static bool IsDataSourceName(FdoString* text);
    /// A data-source name with the secrets of GDAL's forms replaced by
    /// `placeholder`: the values of password keys in its "key=value" lists
    /// (separated by spaces or commas, quoted with ' or "), the password of
    /// "DRIVER:user/password@" and of a URL's user information. Other text is
    /// returned as it is.
    static std::wstring MaskEmbedded(FdoString* text, FdoString* placeholder);

    /// The secrets a connection text carries: the values of its password keys
    /// (also in the "key=value" lists, separated by spaces or commas, that GDAL
    /// data source names use), the password of "user/password@" after a
    /// driver prefix and of the user information of a URL.
    static std::vector<std::wstring> Secrets(FdoString* text);
    /// `message` with every occurrence of each secret replaced by "*****".
    static std::wstring Scrub(FdoString* message, const std::vector<std::wstring>& secrets);
    /// `message` with every secret of the connection text `source` replaced.
    static std::wstring Scrub(FdoString* message, FdoString* source);
};
