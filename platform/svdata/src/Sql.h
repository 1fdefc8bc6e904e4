#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orv {
namespace sql {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text, int bytes = -1);

// A name read from outside (template, cloned schema, caller) becomes an
// identifier only when it is not empty and holds no control character.
bool IsAcceptableName(const std::wstring& name);
// "name" with embedded quotes doubled: the only way names reach SQL text.
std::string Quote(const std::wstring& name);

// One prepared statement, finalized when it goes.
class Statement {
public:
    Statement(sqlite3* db, const std::string& text);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, const std::wstring& value);
    void bindBlob(int index, const void* data, int length);
    void bindNull(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();
    std::int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::wstring columnText(int column) const;
    bool columnIsNull(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs statements without results; false (and a log line) on failure.
bool Exec(sqlite3* db, const std::string& text);
// Whether a table or trigger of that name exists.
bool ObjectExists(sqlite3* db, const char* type, const std::wstring& name);

} // namespace sql
} // namespace orv
