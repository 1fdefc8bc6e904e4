#pragma once

#include "featuredb/Value.h"

#include <cstdint>

namespace fdo {

// A value of a table's current row as a reader that only passes it on sees it (Table::View):
// the value's type and payload, with text as UTF-8. Text and bytes belong to the table.
struct ValueView {
    // A Value::TypeCode without the borrowed flag: kUndefined, kNull, kBool, kInt, kReal,
    // kText or kBlob.
    int type = Value::kUndefined;
    bool b = false;
    std::int64_t i = 0;
    double d = 0;
    // kText: `length` bytes of UTF-8 without a NUL, terminated after them.
    const char* text = nullptr;
    // kBlob: `length` bytes.
    const unsigned char* bytes = nullptr;
    int length = 0;
};

} // namespace fdo
