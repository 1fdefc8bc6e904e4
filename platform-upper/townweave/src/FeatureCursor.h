#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/geometry/GeometryBuffer.h"

namespace orv {
class DatabaseObject;
}

namespace Townweave {

class GenerationRun;

// Walks the features of one class that a run may need: in tiles those whose envelope meets a
// box of the target system, in an export the listed ones. Each row comes with its geometry
// carried into the target system; rows without a readable geometry are passed over.
class FeatureCursor {
public:
    // With `listedOnly` false an export also walks the features it does not list (the ground
    // under the listed ones).
    FeatureCursor(GenerationRun& run, short classId, const orv::BBox<2, double>& targetBox,
                  bool listedOnly = true);
    ~FeatureCursor();
    FeatureCursor(const FeatureCursor&) = delete;
    FeatureCursor& operator=(const FeatureCursor&) = delete;

    // The next feature; false at the end.
    bool next();

    std::int64_t id() const { return m_id; }
    const orv::DatabaseObject& row() const { return *m_row; }
    const orv::GeometryBuffer& geometry() const { return m_geometry; }
    // The geometry's 2D box (target coordinates).
    const orv::BBox<2, double>& box() const { return m_box; }

    // Values of the current row; a missing column or a null value gives the fallback.
    double number(const wchar_t* column, double fallback) const;
    std::wstring text(const wchar_t* column) const;
    bool flag(const wchar_t* column, bool fallback) const;
    bool isNull(const wchar_t* column) const;

private:
    bool readGeometry();

    GenerationRun& m_run;
    std::unique_ptr<orv::DatabaseObject> m_row;
    const std::vector<std::int64_t>* m_listed = nullptr;
    std::size_t m_nextListed = 0;
    bool m_querying = false;
    std::int64_t m_id = 0;
    orv::GeometryBuffer m_geometry;
    orv::BBox<2, double> m_box;
};

} // namespace Townweave
