#pragma once
// What the parts of the schema code (SqliteSchema*.cpp) share, defined in SqliteSchema.cpp.
#include "SqliteDb.h"

#include <string>

namespace sqlite_provider {
namespace schema_detail {

bool TableExists(Db& db, const char* name);
bool HasColumn(Db& db, const char* table, const char* column);

// ASCII letters in upper case, the rest as it is.
std::string Upper(const std::string& s);

// The declared SQL type a data property's column is made with.
std::string SqlType(FdoDataPropertyDefinition* p);
bool IsIntegerType(FdoDataType t);

// The R*Tree of a geometry column: "<table>_<column>_rtree_<bytes of the table name>". The
// length tells where the table name ends, so no two columns share a name.
std::string RtreeName(const std::wstring& table, const std::wstring& column);

} // namespace schema_detail
} // namespace sqlite_provider
