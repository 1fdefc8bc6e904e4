#pragma once
// Parsing and printing of "Key=value;Key2=\"quoted value\"" connection strings.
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
    /// The value of `key` (compared ignoring case), or null.
    static const std::wstring* Find(const Pairs& pairs, FdoString* key);
    /// The text with the values of password keys ("Password", "PWD", ...)
    /// replaced by "*****": the only form in which a connection string may be
    /// printed or put into a message.
    static std::wstring Mask(FdoString* text);
};
