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
    /// row when it was inserted, provided that nothing but the batch's own inserts into the
    /// table read or changed the tables it reads or writes in between; the provider makes sure
    /// of that. A trigger whose stored text differs is never left out. Declaring a trigger
    /// again replaces its declaration; declarations last while the connection is open.
    virtual void DeclarePausableTrigger(FdoString* table, FdoString* trigger, FdoString* sql,
                                        FdoString* catchUp) = 0;

protected:
    virtual ~FdoIPausableTriggers();
};
