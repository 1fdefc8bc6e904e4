/*
 * Lets scripts fill in the settings for a new model, stored in one configuration struct with wide
 * strings and FDO dates. Getters and setters convert between these and the Qt types at the moment
 * of the call. The two date conversions are static and also serve Model, so a change to them
 * affects existing models too.
 */
#include "svscript/NewModelConfig.h"

#include <QDate>
#include <QTime>

namespace velm {
namespace js {

QString NewModelConfig::GetSchemaTemplateUri() const {
    return QString::fromStdWString(m_config.schemaTemplateUri);
}

void NewModelConfig::SetSchemaTemplateUri(const QString& uri) {
    m_config.schemaTemplateUri = uri.toStdWString();
}

QString NewModelConfig::GetName() const {
    return QString::fromStdWString(m_config.name);
}

void NewModelConfig::SetName(const QString& name) {
    m_config.name = name.toStdWString();
}

QString NewModelConfig::GetDescription() const {
    return QString::fromStdWString(m_config.description);
}

void NewModelConfig::SetDescription(const QString& description) {
    m_config.description = description.toStdWString();
}

QString NewModelConfig::GetCoordSysWkt() const {
    return QString::fromStdWString(m_config.coordSys);
}

void NewModelConfig::SetCoordSysWkt(const QString& coordSys) {
    m_config.coordSys = coordSys.toStdWString();
}

BBox2d* NewModelConfig::GetExtent() const {
    return new BBox2d(m_config.extent);
}

void NewModelConfig::SetExtent(BBox2d* extent) {
    // Null resets the extent to a default box; it does not keep the old one.
    m_config.extent = extent ? extent->value() : BBox2d::Value();
}

QDateTime NewModelConfig::GetGenerationTime() const {
    return ToDateTime(m_config.generationTime);
}

void NewModelConfig::SetGenerationTime(const QDateTime& time) {
    m_config.generationTime = FromDateTime(time);
}

QDateTime NewModelConfig::ToDateTime(const FdoDateTime& time) {
    // The 8-bit fields are unsigned here: the unset 255 is no month, day, hour or minute.
    const QDate date(time.year, static_cast<unsigned char>(time.month),
                     static_cast<unsigned char>(time.day));
    // Fractions of a second are cut off, not rounded: 59.9 becomes 59.
    const QTime clock(static_cast<unsigned char>(time.hour),
                      static_cast<unsigned char>(time.minute), static_cast<int>(time.seconds), 0);
    // Both halves must be valid. A date whose hour is unset (255) gives an invalid result, not
    // midnight.
    if (!date.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(date, clock, Qt::LocalTime);
}

FdoDateTime NewModelConfig::FromDateTime(const QDateTime& time) {
    if (!time.isValid())
        return FdoDateTime();
    // FdoDateTime is filled without a time zone, and ToDateTime reads it as local time, so the
    // value is converted first. Date and clock must both come from the converted value: 23:30 UTC
    // on 31 December is 00:30 on 1 January at UTC+1.
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    // Milliseconds are dropped, so a round trip through FdoDateTime keeps whole seconds only.
    return FdoDateTime(static_cast<FdoInt16>(date.year()), static_cast<FdoInt8>(date.month()),
                       static_cast<FdoInt8>(date.day()), static_cast<FdoInt8>(clock.hour()),
                       static_cast<FdoInt8>(clock.minute()), static_cast<FdoFloat>(clock.second()));
}

} // namespace js
} // namespace velm
