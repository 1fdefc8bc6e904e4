#pragma once

#include <QDate>
#include <QDateTime>
#include <QVariant>

#include "Fdo/FdoDateTime.h"
#include "svframework/SvFrameworkExport.h"

class FdoDataValue;

namespace fdo {
class ColumnDef;
class Value;
} // namespace fdo

namespace orv {

class DatabaseObject;

// Conversions between FDO data (types, values, dates, feature properties) and Qt's values,
// shared by the attribute table and the property panels. FDO data types are the codes of
// fdo::ColumnDef::DataType.

SVFRAMEWORK_EXPORT QDate fdo2qtDate(const FdoDateTime& date);
// Local time; the seconds' fraction becomes milliseconds, truncated.
SVFRAMEWORK_EXPORT QDateTime fdo2qtDateTime(const FdoDateTime& dateTime);
// Midnight of the date (hour and minute 0, seconds 0).
SVFRAMEWORK_EXPORT FdoDateTime qt2fdoDate(const QDate& date);
SVFRAMEWORK_EXPORT FdoDateTime qt2fdoDateTime(const QDateTime& dateTime);
SVFRAMEWORK_EXPORT QVariant::Type fdo2qtType(int fdoDataType);
// A new value the caller releases.
SVFRAMEWORK_EXPORT FdoDataValue* qt2fdoDataValue(const QVariant& value);
SVFRAMEWORK_EXPORT QVariant fdo2qtValue(const fdo::Value& value);
// A cell of the attribute table: integers as LongLong, date-times parsed from ISO text.
SVFRAMEWORK_EXPORT QVariant fdo2qtCellValue(const fdo::Value& value, int fdoDataType);
// A feature property for the property panel: Int64 columns as LongLong; date-time values
// with a time of day as QDateTime, plain dates as QDate.
SVFRAMEWORK_EXPORT QVariant fdo2qtProperty(const DatabaseObject& record,
                                           const fdo::ColumnDef& column);
// Writes the value into the record's property (null for an invalid or null value); Int64
// columns take the full 64-bit value, date-time values keep their time of day.
SVFRAMEWORK_EXPORT void qt2fdoProperty(DatabaseObject& record, const fdo::ColumnDef& column,
                                       const QVariant& value);

} // namespace orv
