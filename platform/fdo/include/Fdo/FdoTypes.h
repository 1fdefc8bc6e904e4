#pragma once
// Basic scalar types of the feature-data access layer.
#include <cstddef>
#include <cstdint>

typedef bool FdoBoolean;
typedef unsigned char FdoByte;
typedef int8_t FdoInt8;
typedef int16_t FdoInt16;
typedef int32_t FdoInt32;
typedef int64_t FdoInt64;
typedef float FdoFloat;
typedef double FdoDouble;
typedef wchar_t FdoCharacter;
typedef const wchar_t FdoString;
typedef size_t FdoSize;
