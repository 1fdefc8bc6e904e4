#pragma once
// Triggers of a caller's that a provider may leave out of a batch of inserts and make up for
// in one statement afterwards, as it does for triggers of its own. A provider that offers it
// implements it on its connection, and callers find it there with a cast.
#include "Fdo/FdoApiExport.h"
#include "Fdo/FdoTypes.h"

class FDOAPI_EXPORT FdoIPausableTriggers {
public:
    /// Declares the AFTER INSERT trigger `trigger` of table `table`, whose text as the file
    /// keeps it is `sql`: inside a transaction of the caller's, a batch of inserts into the
    /// table may run without it. `catchUp` is one statement that does, for every row of the
    /// table whose row id is above its parameter ?1, what the trigger would have done for that
    /// row; it runs later than the trigger would have, so a value it takes from the clock is
    /// the catch-up's time. The provider runs it before any command of its own reads a table
    /// the catch-up reads or writes, before any other change, and at the commit; the table's
    /// other insert triggers keep firing during the batch and must not read what the paused
    /// one writes. A trigger whose stored text differs is never left out. Declaring a trigger
    /// again replaces its declaration; declarations last while the connection is open.
    virtual void DeclarePausableTrigger(FdoString* table, FdoString* trigger, FdoString* sql,
                                        FdoString* catchUp) = 0;

protected:
    virtual ~FdoIPausableTriggers();
};
