/*
 * Keeps the X, Y and Z column choices of one layer. SetXYZColumns offers every column to all three
 * and preselects by name; Get falls back to the first candidate where that is enabled.
 */
#include "svcore/fdo/OdbcLayer.h"

#include "svcore/text/StringUtils.h"

#include <algorithm>
#include <stdexcept>

namespace orv {

// The fallback is stored, so it stays chosen on later calls. Without candidates the result is
// empty.
const std::wstring& OdbcColumnChoice::Get() {
    if (m_chosen.empty() && m_firstByDefault && !m_candidates.empty())
        m_chosen = m_candidates.front();
    return m_chosen;
}

// The match is exact and case-sensitive; a refused name leaves the earlier choice in place.
void OdbcColumnChoice::Set(const std::wstring& name) {
    if (std::find(m_candidates.begin(), m_candidates.end(), name) == m_candidates.end())
        throw std::invalid_argument("Not supported value.");
    m_chosen = name;
}

OdbcLayer::OdbcLayer(const std::wstring& dataStoreName, const std::wstring& qualifiedName,
                     const std::wstring& className, const std::wstring& tableName,
                     const std::wstring& extra)
    : m_tableName(tableName), m_className(className), m_extra(extra),
      m_dataStoreName(dataStoreName), m_qualifiedName(qualifiedName) {}

void OdbcLayer::SetXYZColumns(const std::list<std::wstring>& columns) {
    for (const std::wstring& column : columns) {
        // Candidates go in before Set, which throws for a name not yet listed. If two columns
        // match, such as X and Longitude, the later wins.
        m_x.AddCandidate(column);
        m_y.AddCandidate(column);
        m_z.AddCandidate(column);
        const std::wstring lower = StringUtils::ToLowerCase(column);
        if (lower == StringUtils::ToLowerCase(L"X") ||
            lower == StringUtils::ToLowerCase(L"Longitude"))
            m_x.Set(column);
        else if (lower == StringUtils::ToLowerCase(L"Y") ||
                 lower == StringUtils::ToLowerCase(L"Latitude"))
            m_y.Set(column);
        else if (lower == StringUtils::ToLowerCase(L"Z"))
            m_z.Set(column);
    }
}

bool OdbcLayer::IsValid() const {
    return !m_tableName.empty() && !m_className.empty() && !m_spatialContext.empty();
}

} // namespace orv
