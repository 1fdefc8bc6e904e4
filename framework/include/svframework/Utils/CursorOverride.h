#pragma once

#include <QCursor>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Shows a cursor over the whole application for the life of the object.
class SVFRAMEWORK_EXPORT CursorOverride {
public:
    explicit CursorOverride(const QCursor& cursor);
    ~CursorOverride();
    CursorOverride(const CursorOverride&) = delete;
    // Nothing to take over: each object restores only its own override.
    CursorOverride& operator=(const CursorOverride&) { return *this; }
};

// Qt's busy cursor (the program works, the user may go on).
class SVFRAMEWORK_EXPORT BusyCursor : public CursorOverride {
public:
    BusyCursor();
};

// Qt's wait cursor (the user waits for the program).
class SVFRAMEWORK_EXPORT WaitCursor : public CursorOverride {
public:
    WaitCursor();
};

} // namespace orv
