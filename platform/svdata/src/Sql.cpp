/*
 * Wraps SQLite's C interface for callers that hold wide strings: text turns into UTF-8 on the way
 * in and back on the way out. A Statement is prepared in its constructor, checked with ok(),
 * bound, stepped and read, then reset before another run. Failures to prepare, step or execute are
 * logged here and reach the caller as a result value.
 */
#include "Sql.h"

#include "svcore/Log.h"
#include "svcore/Utf8.h"

namespace orv {
namespace sql {

std::string ToUtf8(const std::wstring& text) {
    return W2A_SLOW(text);
}

std::wstring FromUtf8(const char* text, int bytes) {
    if (!text)
        return std::wstring();
    if (bytes < 0)
        return A2W_SLOW(text);
    return A2W_SLOW(std::string(text, static_cast<size_t>(bytes)));
}

bool IsAcceptableName(const std::wstring& name) {
    if (name.empty())
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            return false;
    }
    return true;
}

std::string Quote(const std::wstring& name) {
    std::string out = "\"";
    // Working on bytes is enough, because no byte of a multi-byte UTF-8 character equals the
    // quote. The name a"b becomes "a""b".
    for (char c : ToUtf8(name)) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

Statement::Statement(sqlite3* db, const std::string& text) {
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        ORV_LOG_ERROR("SQL statement failed to prepare: " << sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        // Null marks the failure: ok() turns false, step() answers SQLITE_MISUSE and the
        // destructor's finalize does nothing.
        m_stmt = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
}
void Statement::bind(int index, double value) {
    sqlite3_bind_double(m_stmt, index, value);
}
void Statement::bind(int index, const std::wstring& value) {
    const std::string text = ToUtf8(value);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local string dies when this method
    // returns.
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void Statement::bindBlob(int index, const void* data, int length) {
    sqlite3_bind_blob(m_stmt, index, data, length, SQLITE_TRANSIENT);
}
void Statement::bindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
}

int Statement::step() {
    if (!m_stmt)
        return SQLITE_MISUSE;
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        ORV_LOG_ERROR("SQL statement failed: " << sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    return rc;
}

void Statement::reset() {
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        // sqlite3_reset keeps the bound values, so they are cleared separately; a parameter not
        // bound again reads as NULL.
        sqlite3_clear_bindings(m_stmt);
    }
}

std::int64_t Statement::columnInt(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}
double Statement::columnDouble(int column) const {
    return sqlite3_column_double(m_stmt, column);
}
std::wstring Statement::columnText(int column) const {
    // The text is fetched before its length, because this call may convert the value to UTF-8 and
    // the byte count must be that of the converted form. SQL NULL gives a null pointer and so an
    // empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return FromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}
bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool Exec(sqlite3* db, const std::string& text) {
    char* message = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        ORV_LOG_WARN("SQL failed: " << (message ? message : "unknown error"));
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool ObjectExists(sqlite3* db, const char* type, const std::wstring& name) {
    Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2");
    if (!st.ok())
        return false;
    // SQLITE_STATIC skips the copy: the type text outlives the statement, which ends with this
    // call.
    sqlite3_bind_text(st.get(), 1, type, -1, SQLITE_STATIC);
    st.bind(2, name);
    return st.step() == SQLITE_ROW;
}

} // namespace sql
} // namespace orv
