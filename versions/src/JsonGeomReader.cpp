/*
 * Turns the parse events of a JSON geometry into one binary buffer, m_fgf, without building a
 * tree. Opening arrays writes integer headers whose counts start at 0, numbers are appended as
 * doubles, and closing arrays patches the counts. A stack of states says what the next bracket or
 * value means, and it is empty between the keys of the object. Unexpected input sets m_bad while
 * parsing goes on, so the buffer counts only if Valid() is true after the last event. The key
 * "type" has to come before "coordinates".
 */
#include "svversions/JsonGeomReader.h"

#include <cstring>

namespace orv {

namespace {
// The top of the stack tells what the next opening bracket starts. For a Polygon it grows through
// kCoords, kRings, kPositions and kPosition between the key and the first number.
enum State {
    kMultiCoords = 2,
    kCoords = 3,
    kRings = 4,
    kPositions = 5,
    kPosition = 6,
    kTypeValue = 7,
};
}

void JsonGeomReader::Reset() {
    m_fgf.clear();
    m_states.clear();
    m_kind = -1;
    // Apart from m_kind these are byte offsets into m_fgf, with -1 for none. An offset stays right
    // when the buffer grows and moves, where a pointer would not.
    m_memberCount = m_ringCount = m_pointCount = m_dimension = -1;
    m_ordinates = 0;
    m_bad = false;
    m_sawCoordinates = false;
}

// A state left on the stack means that an array or an awaited value was not completed, so the
// counts in the buffer may be short.
bool JsonGeomReader::Valid() const {
    return !m_bad && m_sawCoordinates && m_kind >= 1 && m_kind <= 6 && m_states.empty() &&
           !m_fgf.empty();
}

void JsonGeomReader::AppendInt(std::int32_t v) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    m_fgf.insert(m_fgf.end(), b, b + 4);
}

void JsonGeomReader::AppendDouble(double v) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    m_fgf.insert(m_fgf.end(), b, b + 8);
}

void JsonGeomReader::SetAt(long position, std::int32_t value) {
    if (position >= 0 && static_cast<std::size_t>(position) + 4 <= m_fgf.size())
        std::memcpy(&m_fgf[static_cast<std::size_t>(position)], &value, 4);
}

// Does nothing for a negative offset. EndArray relies on that: a Point has no point count, so
// m_pointCount is -1 when its position closes.
void JsonGeomReader::AddTo(long position, std::int32_t amount) {
    if (position < 0 || static_cast<std::size_t>(position) + 4 > m_fgf.size())
        return;
    std::int32_t v;
    std::memcpy(&v, &m_fgf[static_cast<std::size_t>(position)], 4);
    SetAt(position, v + amount);
}

void JsonGeomReader::BeginObject() {
    // Reset() empties the buffer but keeps its capacity, so a reader used for many geometries
    // seldom allocates.
    if (m_fgf.capacity() < 256)
        m_fgf.reserve(256);
    Reset();
}

void JsonGeomReader::ProcessKey(const char* text, std::size_t) {
    if (!m_states.empty()) {
        m_bad = true;
        return;
    }
    if (std::strcmp(text, "type") == 0) {
        m_states.push_back(kTypeValue);
    } else if (std::strcmp(text, "coordinates") == 0) {
        // The kind decides which headers are written, so it must be known by now.
        if (m_kind < 1 || m_kind > 6 || m_sawCoordinates) {
            m_bad = true;
            return;
        }
        m_sawCoordinates = true;
        m_states.push_back(m_kind >= 4 ? kMultiCoords : kCoords);
    }
}

void JsonGeomReader::ProcessString(const char* text, std::size_t) {
    if (m_states.empty() || m_states.back() != kTypeValue) {
        if (!m_states.empty())
            m_bad = true;
        return;
    }
    // The place in this table gives the kind, from 1 for "Point" to 6 for "MultiPolygon". Keep the
    // order: BeginArray subtracts 3 from a multi kind to get the kind of its members.
    static const char* const kNames[] = {"Point",      "LineString",      "Polygon",
                                         "MultiPoint", "MultiLineString", "MultiPolygon"};
    int kind = -1;
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(text, kNames[i]) == 0)
            kind = i + 1;
    if (kind < 0)
        m_bad = true;
    else
        m_kind = kind;
    m_states.pop_back();
}

void JsonGeomReader::BeginArray() {
    if (m_states.empty())
        return; // the value of a key that is not read
    switch (m_states.back()) {
    // Only the outermost bracket of a multi geometry comes here. Each member then opens under
    // kCoords and writes a full header of its own.
    case kMultiCoords:
        AppendInt(m_kind);
        m_memberCount = static_cast<long>(m_fgf.size());
        AppendInt(0);
        m_states.push_back(kCoords);
        break;
    case kCoords: {
        const int member = m_kind >= 4 ? m_kind - 3 : m_kind;
        // The header is the kind, the dimension flag and then a ring count, a point count or, for
        // a Point, nothing more. A LineString of two flat points takes 12 bytes of header and 32
        // of ordinates.
        AppendInt(member);
        m_dimension = static_cast<long>(m_fgf.size());
        AppendInt(0);
        m_ringCount = -1;
        m_pointCount = -1;
        m_ordinates = 0;
        if (member == 3) {
            m_ringCount = static_cast<long>(m_fgf.size());
            AppendInt(0);
            m_states.push_back(kRings);
        } else if (member == 1) {
            m_states.push_back(kPosition);
        } else {
            m_pointCount = static_cast<long>(m_fgf.size());
            AppendInt(0);
            m_states.push_back(kPositions);
        }
        break;
    }
    case kRings:
        m_pointCount = static_cast<long>(m_fgf.size());
        AppendInt(0);
        m_states.push_back(kPositions);
        break;
    case kPositions:
        m_ordinates = 0;
        m_states.push_back(kPosition);
        break;
    default:
        m_bad = true; // an array inside a position or a type value
        // The placeholder gives the matching EndArray something to pop, so that the state beneath
        // survives.
        m_states.push_back(-1);
        break;
    }
}

void JsonGeomReader::ProcessInteger(std::int64_t value) {
    ProcessFloat(static_cast<double>(value));
}

void JsonGeomReader::ProcessFloat(double value) {
    if (m_states.empty())
        return;
    if (m_states.back() != kPosition) {
        m_bad = true;
        // The number took the place of the type name, so that state is finished too.
        if (m_states.back() == kTypeValue)
            m_states.pop_back();
        return;
    }
    AppendDouble(value);
    ++m_ordinates;
}

void JsonGeomReader::EndArray() {
    if (m_states.empty())
        return;
    const int popped = m_states.back();
    m_states.pop_back();
    if (popped == kPosition) {
        // Every position of a member has as many numbers as its first one (2, or 3 with Z).
        if (m_ordinates < 2 || m_ordinates > 3) {
            m_bad = true;
        } else if (m_dimension >= 0) {
            // m_dimension has two uses. Until the member's first position closes it is the offset
            // of the flag; afterwards it is -3 for two numbers or -4 for three. A position of
            // three after one of two compares -4 with -3 and is refused.
            SetAt(m_dimension, m_ordinates == 3 ? 1 : 0);
            m_dimension = -(m_ordinates + 1); // remember the member's count
        } else if (m_dimension != -(m_ordinates + 1)) {
            m_bad = true;
        }
        AddTo(m_pointCount, 1);
        // In a MultiPoint each position is a whole member.
        if (m_kind == 4)
            AddTo(m_memberCount, 1);
    } else if (popped == kPositions) {
        // A closed list of positions is a ring if the member counts rings, and otherwise a line,
        // which is a member only in a MultiLineString.
        if (m_ringCount >= 0)
            AddTo(m_ringCount, 1);
        else if (m_kind == 5)
            AddTo(m_memberCount, 1);
    } else if (popped == kRings) {
        if (m_kind == 6)
            AddTo(m_memberCount, 1);
    }
    // The array that held the whole coordinates closed: the key's state goes too.
    if (m_states.size() == 1 && (m_states.back() == kCoords || m_states.back() == kMultiCoords))
        m_states.pop_back();
}

} // namespace orv
