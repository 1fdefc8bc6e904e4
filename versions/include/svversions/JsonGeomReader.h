#pragma once

#include "svversions/IJsonDeserializer.h"
#include "svversions/SvVersionsExport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Rebuilds FGF from the events of one geometry object ("type" before "coordinates").
class SVVERSIONS_EXPORT JsonGeomReader : public IJsonDeserializer {
public:
    void BeginObject() override;
    void EndObject() override {}
    void BeginArray() override;
    void EndArray() override;
    void ProcessInteger(std::int64_t value) override;
    void ProcessFloat(double value) override;
    void ProcessNull() override {}
    void ProcessBool(bool) override {}
    void ProcessString(const char* text, std::size_t length) override;
    void ProcessKey(const char* text, std::size_t length) override;

    const unsigned char* Fgf() const { return m_fgf.data(); }
    int FgfLength() const { return static_cast<int>(m_fgf.size()); }
    // True when the object held one of the six kinds with well-formed coordinates.
    bool Valid() const;
    // Forgets everything (also the state of an object that was cut off).
    void Reset();

private:
    void AppendInt(std::int32_t v);
    void AppendDouble(double v);
    void AddTo(long position, std::int32_t amount);
    void SetAt(long position, std::int32_t value);

    std::vector<unsigned char> m_fgf;
    std::vector<int> m_states;
    int m_kind = -1;
    long m_memberCount = -1;
    long m_ringCount = -1;
    long m_pointCount = -1;
    long m_dimension = -1;
    int m_ordinates = 0;
    bool m_bad = false;
    bool m_sawCoordinates = false;
};

} // namespace orv
