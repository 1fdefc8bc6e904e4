#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Receiver of the events of the JSON parser. Texts are UTF-8 with escapes decoded; a text
// may hold a NUL written as \u0000, hence the length.
class IJsonDeserializer {
public:
    virtual ~IJsonDeserializer() = default;
    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void EndArray() = 0;
    // Integers arrive with all 64 bits; integers beyond the signed 64-bit range arrive as
    // floats.
    virtual void ProcessInteger(std::int64_t value) = 0;
    virtual void ProcessFloat(double value) = 0;
    virtual void ProcessNull() = 0;
    virtual void ProcessBool(bool value) = 0;
    virtual void ProcessString(const char* text, std::size_t length) = 0;
    virtual void ProcessKey(const char* text, std::size_t length) = 0;
};

} // namespace orv
