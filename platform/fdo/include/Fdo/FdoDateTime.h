#pragma once
#include "Fdo/FdoApiExport.h"
#include "Fdo/FdoTypes.h"

/// Date, time or both. -1 in year, month, day, hour or minute means the part
/// is absent: a date has no hour, a time has no year.
class FDOAPI_EXPORT FdoDateTime {
public:
    FdoDateTime() = default;
    FdoDateTime(FdoInt16 year, FdoInt8 month, FdoInt8 day) : year(year), month(month), day(day) {}
    FdoDateTime(FdoInt8 hour, FdoInt8 minute, FdoFloat seconds)
        : hour(hour), minute(minute), seconds(seconds) {}
    FdoDateTime(FdoInt16 year, FdoInt8 month, FdoInt8 day, FdoInt8 hour, FdoInt8 minute,
                FdoFloat seconds)
        : year(year), month(month), day(day), hour(hour), minute(minute), seconds(seconds) {}

    bool IsDateTime() const { return year != -1 && hour != -1; }
    bool IsDate() const { return year != -1 && hour == -1; }
    bool IsTime() const { return year == -1 && hour != -1; }
    bool operator==(const FdoDateTime& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour &&
               minute == o.minute && seconds == o.seconds;
    }
    bool operator!=(const FdoDateTime& o) const { return !(*this == o); }

    FdoInt16 year = -1;
    FdoInt8 month = -1;
    FdoInt8 day = -1;
    FdoInt8 hour = -1;
    FdoInt8 minute = -1;
    FdoFloat seconds = 0.0f;
};
