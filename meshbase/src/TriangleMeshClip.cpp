#include <cmath>
#include <memory>

#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace orv {

namespace {

using V3 = Vec<3, double>;

// Barycentric weights of p over the triangle (a, b, c), degenerate triangles included.
V3 Barycentric(const V3& p, const V3& a, const V3& b, const V3& c) {
    const V3 e0 = b - a, e1 = c - a, e2 = p - a;
    const double d00 = e0.dot(e0), d11 = e1.dot(e1), d01 = e0.dot(e1);
    const double d20 = e2.dot(e0), d21 = e2.dot(e1);
    const double den = d00 * d11 - d01 * d01;
    double wA, wB, wC;
    if (den != 0) {
        const double inv = 1.0 / den;
        wB = (d20 * d11 - d21 * d01) * inv;
        wC = (d00 * d21 - d20 * d01) * inv;
        wA = 1.0 - wB - wC;
    } else if (d11 == 0) {
        wC = 0;
        if (d00 != 0) {
            wB = d20 / d00;
            wA = 1.0 - wB;
        } else {
            wA = 1;
            wB = 0;
        }
    } else {
        wC = d21 / d11;
        wA = 1.0 - wC;
        wB = 0;
    }
    return V3(wA, wB, wC);
}

// One stage of the polygon clipper: keeps the side of the border given by axis, value and
// whether the border is a minimum. Each corner gives at most two (a cut and itself), so the
// stage writes into room made once instead of growing the list corner by corner.
template <bool Minimum>
void ClipStage(const DynamicBuffer<V3>& from, DynamicBuffer<V3>& to, int axis, double border) {
    to.clear();
    const std::uint32_t n = from.size();
    if (n == 0)
        return;
    V3* out = to.appendUninitialized(2 * n);
    std::uint32_t count = 0;
    auto outside = [&](const V3& v) { return Minimum ? v[axis] < border : v[axis] > border; };
    V3 prev = from[n - 1];
    bool prevOut = outside(prev);
    for (std::uint32_t i = 0; i < n; ++i) {
        const V3 cur = from[i];
        const bool curOut = outside(cur);
        if (curOut != prevOut) {
            const double w = (border - prev[axis]) / (cur[axis] - prev[axis]);
            out[count++] = V3(cur[0] * w + prev[0] * (1 - w), cur[1] * w + prev[1] * (1 - w),
                              cur[2] * w + prev[2] * (1 - w));
        }
        if (!curOut)
            out[count++] = cur;
        prev = cur;
        prevOut = curOut;
    }
    to.resize(count);
}

// std::fmin and std::fmax without the library call they compile to: a NaN argument is
// ignored as they ignore it. Only compared against the box, so the sign of a zero is moot.
inline double Lesser(double a, double b) {
    return (b < a || a != a) ? b : a;
}
inline double Greater(double a, double b) {
    return (b > a || a != a) ? b : a;
}

// The working lists of one cut, kept per thread from one call to the next: callers such as
// draping cut thousands of small meshes in a row, and growing a dozen lists from nothing
// each time cost more than the cutting. A thread lets go of lists grown past kKeptBytes.
struct ClipScratch {
    DynamicBuffer<unsigned int> triangleList;
    DynamicBuffer<int> vertexMap;
    DynamicBuffer<unsigned int> kept;
    DynamicBuffer<V3> polygon, stage;
    DynamicBuffer<unsigned int> pieceIndices;
    DynamicBuffer<unsigned int> sourceTriangle;
    DynamicBuffer<V3> weights;
    DynamicBuffer<unsigned int> keptIndices;

    static constexpr std::size_t kKeptBytes = 4u << 20;

    void clear() {
        triangleList.clear();
        vertexMap.clear();
        kept.clear();
        polygon.clear();
        stage.clear();
        pieceIndices.clear();
        sourceTriangle.clear();
        weights.clear();
        keptIndices.clear();
    }
    std::size_t bytes() const {
        return (std::size_t(triangleList.capacity()) + vertexMap.capacity() + kept.capacity() +
                pieceIndices.capacity() + sourceTriangle.capacity() + keptIndices.capacity()) *
                   sizeof(unsigned int) +
               (std::size_t(polygon.capacity()) + stage.capacity() + weights.capacity()) *
                   sizeof(V3);
    }
};

thread_local std::unique_ptr<ClipScratch> t_clipScratch;

// The triangle (given as the polygon) cut to the box, border by border; false when less than a
// triangle is left.
bool ClipToBox(DynamicBuffer<V3>& polygon, DynamicBuffer<V3>& stage, double minX, double minY,
               double maxX, double maxY) {
    ClipStage<true>(polygon, stage, 0, minX);
    if (stage.size() >= 3)
        ClipStage<true>(stage, polygon, 1, minY);
    else
        polygon.clear();
    if (polygon.size() >= 3)
        ClipStage<false>(polygon, stage, 0, maxX);
    else
        stage.clear();
    if (stage.size() >= 3)
        ClipStage<false>(stage, polygon, 1, maxY);
    else
        polygon.clear();
    return polygon.size() >= 3;
}

// Sorts the triangles of the list: those inside the box are kept whole (their corners
// numbered from outStart on in kept), those across its border are cut into pieces whose
// corners are weights over the source triangle's, those outside are dropped.
void CutTriangles(const TriangleMesh& in, const BBox<2, double>& box, unsigned int outStart,
                  ClipScratch& scratch) {
    const std::uint32_t vertexCount = in.positions.size();
    const DynamicBuffer<unsigned int>& triangleList = scratch.triangleList;
    const std::uint32_t triangles = triangleList.size() / 3;
    DynamicBuffer<int>& vertexMap = scratch.vertexMap;
    vertexMap.resize(vertexCount, -1);
    unsigned int nextNumber = outStart;
    DynamicBuffer<unsigned int>& kept = scratch.kept;
    DynamicBuffer<V3>& polygon = scratch.polygon;
    DynamicBuffer<unsigned int>& pieceIndices = scratch.pieceIndices;
    DynamicBuffer<unsigned int>& sourceTriangle = scratch.sourceTriangle;
    DynamicBuffer<V3>& weights = scratch.weights;
    DynamicBuffer<unsigned int>& keptIndices = scratch.keptIndices;

    const double minX = box.minimum()[0], minY = box.minimum()[1];
    const double maxX = box.maximum()[0], maxY = box.maximum()[1];
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const unsigned int i0 = triangleList[3 * t], i1 = triangleList[3 * t + 1],
                           i2 = triangleList[3 * t + 2];
        // Corner numbers past the vertex count belong to no vertex: such a triangle is
        // skipped like a degenerate one.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        if (i0 == i1 || i1 == i2 || i0 == i2)
            continue;
        const V3 &p0 = in.positions[i0], &p1 = in.positions[i1], &p2 = in.positions[i2];
        if (p0 == p1 || p1 == p2 || p0 == p2)
            continue;
        const double tMinX = Lesser(p0[0], Lesser(p1[0], p2[0]));
        const double tMaxX = Greater(p0[0], Greater(p1[0], p2[0]));
        const double tMinY = Lesser(p0[1], Lesser(p1[1], p2[1]));
        const double tMaxY = Greater(p0[1], Greater(p1[1], p2[1]));
        if (tMinX >= minX && tMaxX <= maxX && tMinY >= minY && tMaxY <= maxY) {
            for (unsigned int corner : {i0, i1, i2}) {
                if (vertexMap[corner] == -1) {
                    vertexMap[corner] = static_cast<int>(nextNumber++);
                    kept.push_back(corner);
                }
                keptIndices.push_back(static_cast<unsigned int>(vertexMap[corner]));
            }
            continue;
        }
        if (tMinX > maxX || minX > tMaxX || tMinY > maxY || minY > tMaxY)
            continue;
        polygon.clear();
        polygon.push_back(p0);
        polygon.push_back(p1);
        polygon.push_back(p2);
        if (!ClipToBox(polygon, scratch.stage, minX, minY, maxX, maxY))
            continue;
        const unsigned int base = weights.size();
        const std::uint32_t m = polygon.size();
        for (std::uint32_t k = 2; k < m; ++k) {
            pieceIndices.push_back(base);
            pieceIndices.push_back(base + k - 1);
            pieceIndices.push_back(base + k);
        }
        for (std::uint32_t k = 0; k < m; ++k) {
            sourceTriangle.push_back(t);
            weights.push_back(Barycentric(polygon[k], p0, p1, p2));
        }
    }
}

// The components of the input that the output carries beside the positions. A component
// counts when it has one element per vertex; anything else would be read past its end.
struct Components {
    bool normals = false;
    bool colors = false;
    bool ids = false;
    bool channel[TriangleMesh::TexCoordChannels] = {};

    explicit Components(const TriangleMesh& in) {
        const std::uint32_t vertexCount = in.positions.size();
        normals = !in.normals.empty() && in.normals.size() == vertexCount;
        colors = !in.colors.empty() && in.colors.size() == vertexCount;
        ids = !in.ids.empty();
        for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
            channel[c] = !in.texCoords[c].empty() && in.texCoords[c].size() == vertexCount;
    }
};

// The vertices of the triangles kept whole, as they are, and the indices of all triangles.
void AppendKept(TriangleMesh& out, const TriangleMesh& in, const Components& has,
                const ClipScratch& scratch) {
    const std::uint32_t added = scratch.kept.size() + scratch.weights.size();
    out.positions.reserve(out.positions.size() + added);
    if (has.normals)
        out.normals.reserve(out.normals.size() + added);
    if (has.colors)
        out.colors.reserve(out.colors.size() + added);
    if (has.ids)
        out.ids.reserve(out.ids.size() + added);
    for (unsigned int v : scratch.kept) {
        out.positions.push_back(in.positions[v]);
        if (has.normals)
            out.normals.push_back(in.normals[v]);
        if (has.colors)
            out.colors.push_back(in.colors[v]);
        if (has.ids)
            out.ids.push_back(v < in.ids.size() ? in.ids[v] : TriangleMesh::UndefLocalID);
        for (int c = 0; c < TriangleMesh::TexCoordChannels; ++c)
            if (has.channel[c])
                out.texCoords[c].push_back(in.texCoords[c][v]);
    }
    out.indices.append(scratch.keptIndices);
    const unsigned int pieceBase = out.positions.size();
    out.indices.reserve(out.indices.size() + scratch.pieceIndices.size());
    for (unsigned int index : scratch.pieceIndices)
        out.indices.push_back(index + pieceBase);
}

// The normal at weights w over the corners a, b and c, of unit length again.
Vec<3, float> WeightedNormal(const TriangleMesh& in, const V3& w, unsigned int a, unsigned int b,
                             unsigned int c) {
    const float fa = static_cast<float>(w[0]), fb = static_cast<float>(w[1]),
                fc = static_cast<float>(w[2]);
    const Vec<3, float>&na = in.normals[a], &nb = in.normals[b], &nc = in.normals[c];
    Vec<3, float> normal(fa * na[0] + fb * nb[0] + fc * nc[0], fa * na[1] + fb * nb[1] + fc * nc[1],
                         fa * na[2] + fb * nb[2] + fc * nc[2]);
    const float inv =
        1.0f / std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    return Vec<3, float>(normal[0] * inv, normal[1] * inv, normal[2] * inv);
}

Color4B WeightedColor(const TriangleMesh& in, const V3& w, unsigned int a, unsigned int b,
                      unsigned int c) {
    const float fa = static_cast<float>(w[0]), fb = static_cast<float>(w[1]),
                fc = static_cast<float>(w[2]);
    const float unit = 1.0f / 255.0f;
    Color4B color;
    for (int k = 0; k < 4; ++k) {
        const float value = fa * (in.colors[a][k] * unit) + fb * (in.colors[b][k] * unit) +
                            fc * (in.colors[c][k] * unit);
        color[k] = Color4B::LowByte(value * 255.0f);
    }
    return color;
}

// The corners of the cut pieces, each component interpolated from its source triangle's.
void AppendPieceCorners(TriangleMesh& out, const TriangleMesh& in, const Components& has,
                        const ClipScratch& scratch) {
    const DynamicBuffer<unsigned int>& triangleList = scratch.triangleList;
    const DynamicBuffer<V3>& weights = scratch.weights;
    for (std::uint32_t n = 0; n < weights.size(); ++n) {
        const std::uint32_t t = scratch.sourceTriangle[n];
        const unsigned int a = triangleList[3 * t], b = triangleList[3 * t + 1],
                           c = triangleList[3 * t + 2];
        const V3& w = weights[n];
        const V3 &pa = in.positions[a], &pb = in.positions[b], &pc = in.positions[c];
        out.positions.push_back(V3(w[0] * pa[0] + w[1] * pb[0] + w[2] * pc[0],
                                   w[0] * pa[1] + w[1] * pb[1] + w[2] * pc[1],
                                   w[0] * pa[2] + w[1] * pb[2] + w[2] * pc[2]));
        if (has.normals)
            out.normals.push_back(WeightedNormal(in, w, a, b, c));
        if (has.colors)
            out.colors.push_back(WeightedColor(in, w, a, b, c));
        if (has.ids) {
            // The id of the corner that weighs most, so ids stay one per position.
            const unsigned int heaviest = w[0] >= w[1] && w[0] >= w[2] ? a : (w[1] >= w[2] ? b : c);
            out.ids.push_back(heaviest < in.ids.size() ? in.ids[heaviest]
                                                       : TriangleMesh::UndefLocalID);
        }
        for (int ch = 0; ch < TriangleMesh::TexCoordChannels; ++ch) {
            const auto& uv = in.texCoords[ch];
            if (!has.channel[ch])
                continue;
            out.texCoords[ch].push_back(
                Vec<2, double>(w[0] * uv[a][0] + w[1] * uv[b][0] + w[2] * uv[c][0],
                               w[0] * uv[a][1] + w[1] * uv[b][1] + w[2] * uv[c][1]));
        }
    }
}

} // namespace

void TriangleMeshTool::Clip2D(TriangleMesh& out, const TriangleMesh& in,
                              const BBox<2, double>& box) {
    const std::uint32_t vertexCount = in.positions.size();
    if (vertexCount == 0)
        return;
    if (!t_clipScratch)
        t_clipScratch = std::make_unique<ClipScratch>();
    ClipScratch& scratch = *t_clipScratch;
    scratch.clear();
    struct Release {
        ~Release() {
            if (t_clipScratch && t_clipScratch->bytes() > ClipScratch::kKeptBytes)
                t_clipScratch.reset();
        }
    } release;
    DynamicBuffer<unsigned int>& triangleList = scratch.triangleList;
    if (!in.indices.empty()) {
        triangleList.append(in.indices);
    } else {
        triangleList.reserve(vertexCount);
        for (unsigned int i = 0; i < vertexCount; ++i)
            triangleList.push_back(i);
    }
    const unsigned int outStart = out.positions.size();
    CutTriangles(in, box, outStart, scratch);
    // The triangles kept whole come first in the output.
    if (scratch.kept.empty() && scratch.weights.empty())
        return;
    if (scratch.kept.size() == vertexCount && scratch.weights.empty() && outStart == 0) {
        out.copyFrom(in);
        return;
    }
    const Components has(in);
    AppendKept(out, in, has, scratch);
    AppendPieceCorners(out, in, has, scratch);
}

} // namespace orv
