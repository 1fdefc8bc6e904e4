/*
 * Reads, replaces and masks the credentials inside a data source's connection string, and maps
 * three-part vectors to X, Y and Z columns. Connection strings are split into parts, and parts
 * that need no change are copied with their original text, so key spelling and order survive.
 * Masking happens both when the string is set and again just before the record is written, through
 * the same function, which leaves text that is already masked unchanged.
 */
#include "svdata/DataSource.h"

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoPtr.h"

#include <cmath>
#include <cwctype>
#include <limits>

namespace orv {

namespace {

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return s;
}

// Case is ignored but the spelling must match exactly: "User ID" is accepted, "user_id" is not.
bool IsUserKey(const std::wstring& key) {
    const std::wstring k = Lower(key);
    return k == L"user" || k == L"username" || k == L"uid" || k == L"user id";
}

// A value as a part of a connection string: in double quotes when it would not read back
// otherwise (a ';' inside, spaces around). A value holding a double quote cannot be written
// in any form; it goes as it is.
std::wstring AsWritten(const std::wstring& value) {
    const bool spaced = !value.empty() && (std::iswspace(static_cast<wint_t>(value.front())) ||
                                           std::iswspace(static_cast<wint_t>(value.back())));
    if ((value.find(L';') == std::wstring::npos && !spaced) ||
        value.find(L'"') != std::wstring::npos)
        return value;
    return L"\"" + value + L"\"";
}

} // namespace

// The flags tell a key with an empty value from a missing key. When a key occurs more than once,
// the last value wins.
void DataSource::extractConnectionCredentials(const std::wstring& connection, bool& hasUser,
                                              std::wstring& user, bool& hasPassword,
                                              std::wstring& password) {
    hasUser = hasPassword = false;
    user.clear();
    password.clear();
    for (const auto& p : FdoConnectionString::Split(connection.c_str())) {
        if (!p.hasEquals)
            continue;
        if (IsUserKey(p.key)) {
            hasUser = true;
            user = p.value;
        } else if (FdoConnectionString::IsPasswordKey(p.key.c_str())) {
            hasPassword = true;
            password = p.value;
        }
    }
}

// A null user or password leaves that credential as it is, and a key that is absent is not added.
// With user "bob" and password "p;q", "Server=a;Uid=x;Pwd=y" becomes "Server=a;Uid=bob;Pwd="p;q"",
// the quotes keeping the semicolon inside the value.
std::wstring DataSource::replaceConnectionCredentials(const std::wstring& connection,
                                                      const wchar_t* user,
                                                      const wchar_t* password) {
    std::wstring out;
    bool first = true;
    for (const auto& p : FdoConnectionString::Split(connection.c_str())) {
        if (!first)
            out += L';';
        first = false;
        const bool newUser = p.hasEquals && user && IsUserKey(p.key);
        const bool newPassword =
            p.hasEquals && password && FdoConnectionString::IsPasswordKey(p.key.c_str());
        // Copying up to and including the equals sign keeps the key as the caller spelled it.
        if (newUser || newPassword)
            out += p.text.substr(0, p.text.find(L'=') + 1) + AsWritten(newUser ? user : password);
        else
            out += p.text;
    }
    return out;
}

void DataSource::setConnectionString(const std::wstring& v) {
    setValue(ConnectionString, StoredForm(v));
}

std::wstring DataSource::StoredForm(const std::wstring& connection) {
    // A value that is already a placeholder (the sentinel, or the masker's printed form that
    // callers may have saved) holds no password and stays as it is.
    static const std::wstring printed = [] {
        // The printed form is learned once by masking a sample and reading back the value of its
        // second key, so it follows the masker if that changes.
        const auto masked =
            FdoConnectionString::Split(FdoConnectionString::Mask(L"P=x;Pwd=x").c_str());
        return masked.size() == 2 ? masked[1].value : std::wstring();
    }();
    // The secrets of a GDAL data-source name ("PG:... password=x", "ODBC:user/x@dsn"), the
    // whole text or a key's value, likewise.
    auto hideEmbedded = [](const std::wstring& name) {
        if (!FdoConnectionString::IsDataSourceName(name.c_str()))
            return name;
        // One secret that is not yet a placeholder is enough to mask the whole name; if all are
        // placeholders, the name is returned untouched.
        for (const std::wstring& secret : FdoConnectionString::Secrets(name.c_str()))
            if (secret != CONNECTION_PASSWORD_SENTINEL && secret != printed)
                return FdoConnectionString::MaskEmbedded(name.c_str(),
                                                         CONNECTION_PASSWORD_SENTINEL);
        return name;
    };
    // Tested before splitting, because a data-source name as a whole is not a list of key=value
    // parts.
    if (FdoConnectionString::IsDataSourceName(connection.c_str()))
        return hideEmbedded(connection);
    bool wellFormed = true;
    const auto parts = FdoConnectionString::Split(connection.c_str(), &wellFormed);
    // When the text does not split cleanly, its parts cannot be relied on to find the password, so
    // the masker gets the whole text.
    if (!wellFormed)
        return FdoConnectionString::Mask(connection.c_str(), CONNECTION_PASSWORD_SENTINEL, true);
    std::wstring out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& p = parts[i];
        if (i > 0)
            out += L';';
        const size_t eq = p.text.find(L'=');
        // For a part without an equals sign this equals the value, so both branches that use the
        // position of the sign are skipped.
        const std::wstring embedded = p.hasEquals ? hideEmbedded(p.value) : p.value;
        // An empty password stays empty, so the stored string still shows that none was given.
        if (p.hasEquals && FdoConnectionString::IsPasswordKey(p.key.c_str()) && !p.value.empty() &&
            p.value != CONNECTION_PASSWORD_SENTINEL && p.value != printed) {
            out += p.text.substr(0, eq + 1) + CONNECTION_PASSWORD_SENTINEL;
        } else if (embedded != p.value) {
            // The parsed value comes without its quotes, so they are put back if the original text
            // had them after the equals sign.
            const bool quoted = p.text.find(L'"', eq + 1) != std::wstring::npos;
            out += p.text.substr(0, eq + 1) + (quoted ? L"\"" + embedded + L"\"" : embedded);
        } else {
            out += p.text;
        }
    }
    return out;
}

void DataSource::prepareWrite() {
    // Whatever way the value was set, no password reaches the model file.
    const fdo::Value* current = value(ConnectionString);
    if (!current || current->IsNull() || !current->IsValid() || !current->AsString())
        return;
    const std::wstring text = current->AsString();
    const std::wstring stored = StoredForm(text);
    // Setting the value only when masking changed it avoids touching a record that is already in
    // stored form.
    if (stored != text)
        setValue(ConnectionString, stored);
}

// Returns true only when all three columns hold values. A null column yields NaN in its place
// while the others are still read, so a partial vector can be used.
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

// The counterpart of getVector: NaN is written as null, so a vector with missing parts survives a
// round trip.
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

// The caller owns the returned filter; the identifier and value are released here because the
// condition holds its own references.
FdoFilter* DataSource::CreateFilterByGUID(const std::wstring& guid) {
    FdoPtr<FdoIdentifier> id(FdoIdentifier::Create(GUID));
    FdoPtr<FdoStringValue> value(FdoStringValue::Create(guid.c_str()));
    return FdoComparisonCondition::Create(id, FdoComparisonOperations_EqualTo, value);
}

} // namespace orv
