#pragma once

// FGF geometry bytes written by hand, number by number, for tests that need exact or broken
// geometries.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace svtest {

struct Fgf {
    std::vector<unsigned char> b;

    Fgf& I(std::int32_t v) { return Raw(&v, 4); }
    Fgf& D(double v) { return Raw(&v, 8); }
    Fgf& P(double x, double y) { return D(x).D(y); }
    Fgf& Ds(std::initializer_list<double> vs) {
        for (double v : vs)
            D(v);
        return *this;
    }
    const std::vector<unsigned char>& bytes() const { return b; }

private:
    Fgf& Raw(const void* p, std::size_t n) {
        const auto* first = static_cast<const unsigned char*>(p);
        b.insert(b.end(), first, first + n);
        return *this;
    }
};

} // namespace svtest
