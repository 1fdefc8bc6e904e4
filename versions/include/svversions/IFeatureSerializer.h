#pragma once

#include <cstdint>

class FdoDateTime;

namespace orv {

// Receiver of the rows of a table walk. Every value operation gets the property name first
// (the row walker passes an empty name). Texts are UTF-8.
class IFeatureSerializer {
public:
    virtual ~IFeatureSerializer() = default;
    virtual void BeginFile() = 0;
    virtual void BeginFeature(std::int64_t id) = 0;
    virtual void BeginValues() = 0;
    virtual void WriteBlob(const char* name, const unsigned char* data, int length) = 0;
    virtual void WriteBool(const char* name, bool value) = 0;
    virtual void WriteDateTime(const char* name, const FdoDateTime& value) = 0;
    virtual void WriteDouble(const char* name, double value) = 0;
    virtual void WriteInt64(const char* name, std::int64_t value) = 0;
    virtual void WriteString(const char* name, const char* text) = 0;
    virtual void WriteGeometry(const char* name, const unsigned char* fgf, int length) = 0;
    virtual void WriteNull(const char* name) = 0;
    virtual void EndValues() = 0;
    virtual void EndFeature() = 0;
    virtual void EndFile() = 0;
};

} // namespace orv
