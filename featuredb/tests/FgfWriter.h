/*
 * Appends integers and doubles to a byte vector, and each writing call returns the writer, so that
 * a geometry reads as one chain. Counts and types are not checked, which lets tests build broken
 * streams.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// Builds FGF bytes for the tests.
class FgfWriter {
public:
    FgfWriter& Int(std::uint32_t v) {
        Append(&v, 4);
        return *this;
    }
    FgfWriter& Dbl(double v) {
        Append(&v, 8);
        return *this;
    }
    FgfWriter& Pos(std::initializer_list<double> ords) {
        for (double d : ords)
            Dbl(d);
        return *this;
    }
    // 24 bytes: type 1, dimensionality 0, then x and y.
    FgfWriter& Point(double x, double y) { return Int(1).Int(0).Pos({x, y}); }
    // An XY line string.
    FgfWriter& Line(std::initializer_list<std::initializer_list<double>> points) {
        Int(2).Int(0).Int(static_cast<std::uint32_t>(points.size()));
        for (auto p : points)
            Pos(p);
        return *this;
    }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    // The pointer holds only until the next append, which may move the bytes.
    const unsigned char* Data() const { return m_bytes.data(); }
    int Size() const { return static_cast<int>(m_bytes.size()); }

private:
    void Append(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        // Copies the host's byte order, so the output is little-endian only on such a machine.
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    std::vector<unsigned char> m_bytes;
};
