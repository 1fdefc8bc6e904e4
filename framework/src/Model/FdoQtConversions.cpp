/*
 * Converts dates, types and values between Qt's variants and the feature database's own forms.
 * Table cells go through fdo2qtCellValue, while fdo2qtProperty and qt2fdoProperty read and write a
 * named column of a record. For cells and records the declared column type chooses the conversion;
 * the plain value converters go by the type the value itself carries. The functions share no
 * state, and the date helpers serve the record functions.
 */
#include "svframework/Model/FdoQtConversions.h"

#include <cmath>
#include <cstdint>
#include <string>

#include <QTime>

#include "Fdo/FdoDataValue.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Value.h"
#include "svdata/DatabaseObject.h"

namespace orv {

QDate fdo2qtDate(const FdoDateTime& date) {
    return QDate(date.year, date.month, date.day);
}

// modf splits the seconds into whole and fractional parts: 12.25 gives 12 s and 250 ms. The stored
// value has no time zone and is taken as local time. It needs a real time of day, which is why
// fdo2qtProperty asks IsDateTime() first.
QDateTime fdo2qtDateTime(const FdoDateTime& dateTime) {
    double whole = 0.0;
    const double fraction = std::modf(static_cast<double>(dateTime.seconds), &whole);
    const int ms = static_cast<int>(static_cast<float>(fraction) * 1000.0f);
    const QTime time(dateTime.hour, dateTime.minute, static_cast<int>(whole), ms);
    return QDateTime(fdo2qtDate(dateTime), time, Qt::LocalTime);
}

// The time parts are zero, not the -1 FDO uses for an absent time, so the result stands for
// midnight of that day.
FdoDateTime qt2fdoDate(const QDate& date) {
    return FdoDateTime(static_cast<FdoInt16>(date.year()), static_cast<FdoInt8>(date.month()),
                       static_cast<FdoInt8>(date.day()), 0, 0, 0.0f);
}

// Date and time are taken as they stand in the argument's own time zone, with no conversion.
// Milliseconds return to the seconds as a fraction: 12 s and 250 ms give 12.25.
FdoDateTime qt2fdoDateTime(const QDateTime& dateTime) {
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    return FdoDateTime(static_cast<FdoInt16>(date.year()), static_cast<FdoInt8>(date.month()),
                       static_cast<FdoInt8>(date.day()), static_cast<FdoInt8>(time.hour()),
                       static_cast<FdoInt8>(time.minute()),
                       static_cast<float>(time.second() + time.msec() * 0.001));
}

// In this code it only supplies the type of a null in fdo2qtProperty, which handles Int64 before
// calling it. A null DateTime is therefore typed as Date, although a value read from such a column
// may be a QDateTime.
QVariant::Type fdo2qtType(int fdoDataType) {
    switch (fdoDataType) {
    case fdo::ColumnDef::Boolean:
        return QVariant::Bool;
    case fdo::ColumnDef::Byte:
    case fdo::ColumnDef::Int16:
    case fdo::ColumnDef::Int32:
    case fdo::ColumnDef::Int64:
        return QVariant::Int;
    case fdo::ColumnDef::DateTime:
        return QVariant::Date;
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
        return QVariant::Double;
    case fdo::ColumnDef::String:
        return QVariant::String;
    default:
        return QVariant::Invalid;
    }
}

// The caller owns the returned object and has to release it. Types without a case, dates among
// them, are passed on as their text, and an invalid variant becomes an empty string.
FdoDataValue* qt2fdoDataValue(const QVariant& value) {
    switch (value.type()) {
    case QVariant::Bool:
        return FdoDataValue::Create(value.toBool());
    case QVariant::Int:
    case QVariant::UInt:
        return FdoDataValue::Create(static_cast<FdoInt32>(value.toInt()));
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return FdoDataValue::Create(static_cast<FdoInt64>(value.toLongLong()));
    case QVariant::Double:
        // FDO uses the same overload for Double and Decimal, so the type has to be named.
        return FdoDataValue::Create(value.toDouble(), FdoDataType_Double);
    default: {
        const std::wstring text = value.toString().toStdWString();
        return FdoDataValue::Create(text.c_str());
    }
    }
}

QVariant fdo2qtValue(const fdo::Value& value) {
    // kBorrowed is a flag combined with the type; left in, it would keep a borrowed text from
    // matching kText.
    switch (value.Type() & ~fdo::Value::kBorrowed) {
    case fdo::Value::kBool:
        return QVariant(value.AsBool());
    case fdo::Value::kInt:
        return QVariant(static_cast<qlonglong>(value.AsInt()));
    case fdo::Value::kReal:
        return QVariant(value.AsReal());
    case fdo::Value::kText:
        return QVariant(QString::fromWCharArray(value.AsString()));
    default:
        return QVariant();
    }
}

// Unlike fdo2qtProperty, a null here becomes an invalid QVariant without a type. Date columns hold
// ISO text in a cell, so they are parsed rather than read as a date structure.
QVariant fdo2qtCellValue(const fdo::Value& value, int fdoDataType) {
    if (value.IsNull() || fdoDataType > fdo::ColumnDef::String)
        return QVariant();
    switch (fdoDataType) {
    case fdo::ColumnDef::Boolean:
        return QVariant(value.AsBool());
    case fdo::ColumnDef::DateTime:
        return QVariant(
            QDateTime::fromString(QString::fromWCharArray(value.AsString()), Qt::ISODate));
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
        return QVariant(value.AsReal());
    case fdo::ColumnDef::String:
        return QVariant(QString::fromWCharArray(value.AsString()));
    case fdo::ColumnDef::Byte:
    case fdo::ColumnDef::Int16:
    case fdo::ColumnDef::Int32:
    case fdo::ColumnDef::Int64:
        return QVariant(static_cast<qlonglong>(value.AsInt()));
    default:
        return QVariant();
    }
}

QVariant fdo2qtProperty(const DatabaseObject& record, const fdo::ColumnDef& column) {
    const int type = column.Type();
    const wchar_t* name = column.Name();
    // 64-bit columns keep their full value, so their null carries the 64-bit type too.
    if (type == fdo::ColumnDef::Int64) {
        if (record.isNull(name))
            return QVariant(QVariant::LongLong);
        return QVariant(static_cast<qlonglong>(record.getInt64Value(name)));
    }
    // The typed null lets the receiver still see what kind of column it came from. It is also the
    // answer for column types the switch does not handle, where fdo2qtType makes it invalid.
    const QVariant nullValue(fdo2qtType(type));
    if (record.isNull(name))
        return nullValue;
    switch (type) {
    case fdo::ColumnDef::Boolean:
        return QVariant(record.getBoolValue(name));
    case fdo::ColumnDef::DateTime: {
        const FdoDateTime value = record.getDateTimeValue(name);
        if (value.IsDateTime())
            return QVariant(fdo2qtDateTime(value));
        return QVariant(fdo2qtDate(value));
    }
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
        return QVariant(record.getDoubleValue(name));
    case fdo::ColumnDef::String:
        return QVariant(QString::fromStdWString(record.getStringValue(name)));
    case fdo::ColumnDef::Byte:
    case fdo::ColumnDef::Int16:
    case fdo::ColumnDef::Int32:
        return QVariant(record.getInt32Value(name));
    default:
        return nullValue;
    }
}

void qt2fdoProperty(DatabaseObject& record, const fdo::ColumnDef& column, const QVariant& value) {
    const wchar_t* name = column.Name();
    // Null is handled before the type check, so a column of whatever type can be cleared. Without
    // this an empty variant would be stored as 0, false or an empty text.
    if (!value.isValid() || value.isNull()) {
        record.setNull(name);
        return;
    }
    const int type = column.Type();
    // Relies on Boolean being the lowest and String the highest of the simple types in the
    // enumeration. Other columns keep their present value.
    if (type > fdo::ColumnDef::String || type < fdo::ColumnDef::Boolean)
        return;
    switch (type) {
    case fdo::ColumnDef::Boolean:
        record.setValue(name, value.toBool());
        break;
    case fdo::ColumnDef::DateTime:
        // Going through toDate() would drop the time of day, so only values that are not a
        // QDateTime take that way.
        if (value.type() == QVariant::DateTime)
            record.setValue(name, qt2fdoDateTime(value.toDateTime()));
        else
            record.setValue(name, qt2fdoDate(value.toDate()));
        break;
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
        record.setValue(name, value.toDouble());
        break;
    case fdo::ColumnDef::String:
        record.setValue(name, value.toString().toStdWString());
        break;
    case fdo::ColumnDef::Int64:
        record.setValue(name, static_cast<std::int64_t>(value.toLongLong()));
        break;
    default:
        record.setValue(name, value.toInt());
        break;
    }
}

} // namespace orv
