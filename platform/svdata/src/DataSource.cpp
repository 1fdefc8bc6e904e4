/*
 * Reads and rewrites the credentials in connection strings, and turns coordinate triples and GUIDs
 * into property values and filters. A connection string is cut into key and value parts, which are
 * searched or changed and then joined in their old order. The setter runs both steps: it looks for
 * a password first and, if one is found, stores the text with the sentinel in its place. The two
 * vector methods map null properties to NaN and back.
 */
#include "svdata/DataSource.h"

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoPtr.h"

#include <cmath>
#include <cwctype>
#include <limits>

namespace orv {

namespace {

struct Part {
    std::wstring key;
    std::wstring value;
    // Tells "Password" from "Password=", as both have an empty value.
    bool hasEquals = false;
};

std::wstring Trim(const std::wstring& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::iswspace(s[a]))
        ++a;
    while (b > a && std::iswspace(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Empty pieces are kept, since replaceConnectionCredentials joins the parts again and must give
// back every separator: "a=1;" yields "a=1" and an empty part, and an empty text yields one empty
// part. Only the first '=' divides a piece, so a value may contain more of them.
std::vector<Part> SplitConnection(const std::wstring& text) {
    std::vector<Part> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        Part p;
        const std::wstring piece = text.substr(start, end - start);
        const size_t eq = piece.find(L'=');
        if (eq == std::wstring::npos) {
            p.key = piece;
        } else {
            p.key = piece.substr(0, eq);
            p.value = piece.substr(eq + 1);
            p.hasEquals = true;
        }
        parts.push_back(p);
        start = end + 1;
    }
    return parts;
}

bool IsUserKey(const std::wstring& key) {
    const std::wstring k = Lower(Trim(key));
    return k == L"user" || k == L"username" || k == L"uid" || k == L"user id";
}

bool IsPasswordKey(const std::wstring& key) {
    const std::wstring k = Lower(Trim(key));
    return k == L"password" || k == L"pwd";
}

} // namespace

// If a key occurs twice, the last value wins. A flag can be true while its value is empty.
void DataSource::extractConnectionCredentials(const std::wstring& connection, bool& hasUser,
                                              std::wstring& user, bool& hasPassword,
                                              std::wstring& password) {
    hasUser = hasPassword = false;
    user.clear();
    password.clear();
    for (const Part& p : SplitConnection(connection)) {
        if (!p.hasEquals)
            continue;
        if (IsUserKey(p.key)) {
            hasUser = true;
            user = p.value;
        } else if (IsPasswordKey(p.key)) {
            hasPassword = true;
            password = p.value;
        }
    }
}

// A null user or password leaves those parts unchanged. Keys keep their case and spacing in the
// result, because trimming and lowering serve only the comparison.
std::wstring DataSource::replaceConnectionCredentials(const std::wstring& connection,
                                                      const wchar_t* user,
                                                      const wchar_t* password) {
    std::wstring out;
    bool first = true;
    for (Part p : SplitConnection(connection)) {
        if (p.hasEquals && user && IsUserKey(p.key))
            p.value = user;
        else if (p.hasEquals && password && IsPasswordKey(p.key))
            p.value = password;
        if (!first)
            out += L';';
        first = false;
        out += p.key;
        if (p.hasEquals)
            out += L'=' + p.value;
    }
    return out;
}

void DataSource::setConnectionString(const std::wstring& v) {
    bool hasUser = false, hasPassword = false;
    std::wstring user, password;
    extractConnectionCredentials(v, hasUser, user, hasPassword, password);
    if (hasPassword && !password.empty())
        setValue(ConnectionString,
                 replaceConnectionCredentials(v, nullptr, CONNECTION_PASSWORD_SENTINEL));
    else
        setValue(ConnectionString, v);
}

// A null axis does not end the loop: the other axes are still filled, and only the result tells
// that one was missing.
bool DataSource::getVector(const std::wstring& prefix, double xyz[3]) const {
    static const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    bool all = true;
    for (int i = 0; i < 3; ++i) {
        const std::wstring name = prefix + axes[i];
        if (isNull(name.c_str())) {
            xyz[i] = std::numeric_limits<double>::quiet_NaN();
            all = false;
        } else {
            xyz[i] = getDoubleValue(name.c_str());
        }
    }
    return all;
}

// NaN is written as null, so a triple with a missing axis survives a trip through getVector and
// back.
void DataSource::setVector(const std::wstring& prefix, const double xyz[3]) {
    static const wchar_t* axes[] = {L"X", L"Y", L"Z"};
    for (int i = 0; i < 3; ++i) {
        const std::wstring name = prefix + axes[i];
        if (std::isnan(xyz[i]))
            setNull(name.c_str());
        else
            setValue(name.c_str(), xyz[i]);
    }
}

// The caller owns the returned reference; the identifier and the value are held here only until
// the method ends.
FdoFilter* DataSource::CreateFilterByGUID(const std::wstring& guid) {
    FdoPtr<FdoIdentifier> id(FdoIdentifier::Create(GUID));
    FdoPtr<FdoStringValue> value(FdoStringValue::Create(guid.c_str()));
    return FdoComparisonCondition::Create(id, FdoComparisonOperations_EqualTo, value);
}

} // namespace orv
