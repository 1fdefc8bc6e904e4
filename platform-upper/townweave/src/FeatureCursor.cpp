/*
 * Steps through the rows of one class and offers each with its geometry in target coordinates. The
 * constructor picks the source: the run's list of features if there is one, else a sequential
 * query on the box carried back into the database's system. next() moves on until readGeometry()
 * accepts a row, and the value getters read the row it stopped at, so they count only after next()
 * has returned true.
 */
#include "FeatureCursor.h"

#include "GenerationRun.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/Log.h"
#include "svdata/DatabaseObject.h"

namespace Townweave {

FeatureCursor::FeatureCursor(GenerationRun& run, short classId,
                             const orv::BBox<2, double>& targetBox, bool listedOnly)
    : m_run(run), m_row(std::make_unique<orv::DatabaseObject>(run.settings().database, classId)) {
    if (listedOnly)
        m_listed = run.listedFeatures(classId);
    // A listed walk ignores the box. Without a list, an invalid box starts no query and next()
    // ends at once.
    if (m_listed || !m_row->isValid())
        return;
    const orv::BBox<2, double> box = run.databaseBox(targetBox);
    if (box.isValid())
        m_querying = m_row->querySequential(box);
}

// next() clears the flag when the rows run out, so only a walk left early still has a query to end
// here.
FeatureCursor::~FeatureCursor() {
    if (m_querying)
        m_row->endQuery();
}

bool FeatureCursor::next() {
    if (!m_row->isValid())
        return false;
    for (;;) {
        if (m_listed) {
            if (m_nextListed >= m_listed->size())
                return false;
            // A listed feature that cannot be read is skipped; it does not end the walk.
            if (!m_row->queryAndRead((*m_listed)[m_nextListed++]))
                continue;
        } else {
            if (!m_querying)
                return false;
            if (!m_row->readNext()) {
                m_querying = false;
                return false;
            }
        }
        m_id = m_row->getID();
        if (readGeometry())
            return true;
    }
}

bool FeatureCursor::readGeometry() {
    const std::vector<unsigned char> fgf = m_row->getGeometry();
    m_geometry.Reset(FdoDimensionality_Z, false);
    if (fgf.empty() || !m_geometry.LoadFromAgf(fgf.data(), static_cast<unsigned>(fgf.size())))
        return false;
    if (m_run.toTarget() && !m_run.toTarget()->Transform(m_geometry)) {
        ORV_LOG_WARN("Feature " << m_id << " of class " << m_row->className()
                                << " could not be carried into the target coordinate system");
        return false;
    }
    // The box has to be computed again after the transform, because the run compares it with
    // regions in target coordinates.
    m_geometry.RecomputeBBox();
    m_box = m_geometry.GetBBox2d();
    return m_box.isValid();
}

double FeatureCursor::number(const wchar_t* column, double fallback) const {
    return m_row->isNull(column) ? fallback : m_row->getDoubleValue(column);
}

std::wstring FeatureCursor::text(const wchar_t* column) const {
    return m_row->getStringValue(column);
}

bool FeatureCursor::flag(const wchar_t* column, bool fallback) const {
    return m_row->isNull(column) ? fallback : m_row->getBoolValue(column);
}

bool FeatureCursor::isNull(const wchar_t* column) const {
    return m_row->isNull(column);
}

} // namespace Townweave
