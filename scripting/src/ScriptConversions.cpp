/*
 * Teaches a script engine to carry native values across the C++ boundary in both directions:
 * 64-bit integers, dates, wide strings, enumerations and sequences. Register pairs a to-script and
 * a from-script function for these types and hands them to the engine. Type names go to Qt's meta
 * type system through function-level statics, so that happens once per process, while the
 * converters are set again for each engine passed in. Sequences convert element by element through
 * the engine, so their element type must be known to that same engine. Values that do not fit are
 * logged or replaced by a marker, not thrown.
 */
#include "svscript/ScriptConversions.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QStringList>
#include <QTime>
#include <QVector>

#include "svcore/runtime/Log.h"
#include "svcore/text/DateTime.h"
#include "svscript/Color.h"
#include "svscript/DataProvider.h"
#include "svscript/Enums.h"
#include "svscript/Import/DataImportConfig.h"
#include "svscript/Model.h"
#include "svscript/ThemeType.h"

namespace velm {
namespace js {

namespace {

// A null pointer becomes an empty script string, not null or undefined, so scripts can use string
// methods on the result without a check.
QScriptValue WideToScript(QScriptEngine*, const wchar_t* const& text) {
    return QScriptValue(text ? QString::fromWCharArray(text) : QString());
}

// Scripts cannot hand out wide-character pointers: the target is left as it is.
void WideFromScript(const QScriptValue&, const wchar_t*&) {}

// The value passes through 32 unsigned bits, so a negative enumerator reaches the script as a
// large positive number: -1 becomes 4294967295. EnumFromScript reverses this.
template <class E> QScriptValue EnumToScript(QScriptEngine*, const E& value) {
    return QScriptValue(static_cast<uint>(static_cast<quint32>(value)));
}

// Anything but a number becomes the undefined marker, which lets the called slot reject it with
// Enums::IsValidEnum. A number wraps to 32 bits and is then read as signed, so both -1 and
// 4294967295 give -1. No check against the enumerators is made here.
template <class E> void EnumFromScript(const QScriptValue& value, E& out) {
    out = value.isNumber() ? static_cast<E>(static_cast<int>(value.toUInt32()))
                           : static_cast<E>(Enums::UndefinedValue());
}

// The meta type under its own name and under the short name scripts' slots declare it with.
template <class T> int RegisterName(const char* name) {
    return qRegisterMetaType<T>(name);
}

// The static belongs to one instantiation, so E keeps the name given in the first call. The
// converters are stored in the engine and must be registered again for another one.
template <class E> void RegisterEnum(QScriptEngine* engine, const char* name) {
    static const int id = RegisterName<E>(name);
    (void)id;
    qScriptRegisterMetaType<E>(engine, &EnumToScript<E>, &EnumFromScript<E>);
}

// Items are converted by the engine's own converter for their type; the array is created at its
// final length and then filled from index 0.
template <class C> QScriptValue SequenceToScript(QScriptEngine* engine, const C& items) {
    QScriptValue array = engine->newArray(static_cast<uint>(items.size()));
    quint32 i = 0;
    for (const auto& item : items)
        array.setProperty(i++, engine->toScriptValue(item));
    return array;
}

// Works on anything with a length property, not just true arrays. A value without one reads as
// length 0 and adds nothing. Elements are appended, so out should arrive empty if it is to mirror
// the script's array.
template <class C> void SequenceFromScript(const QScriptValue& value, C& out) {
    const quint32 count = value.property(QStringLiteral("length")).toUInt32();
    for (quint32 i = 0; i < count; ++i)
        out.push_back(qscriptvalue_cast<typename C::value_type>(value.property(i)));
}

template <class C> void RegisterSequence(QScriptEngine* engine, const char* name) {
    static const int id = RegisterName<C>(name);
    (void)id;
    qScriptRegisterMetaType<C>(engine, &SequenceToScript<C>, &SequenceFromScript<C>);
}

} // namespace

// Script numbers are doubles, exact for integers up to 2^53. For 9007199254740993 the double is
// 9007199254740992, the way back differs, and a warning is logged; the rounded number is still
// returned. The range test must come before the cast, since casting 2^63 to a signed 64-bit
// integer is undefined.
QScriptValue ScriptConversions::Int64ToScript(QScriptEngine*, const Int64& value) {
    const double number = static_cast<double>(value.value());
    // 2^63 itself does not fit back into the integer.
    const bool fits =
        number < 9223372036854775808.0 && static_cast<std::int64_t>(number) == value.value();
    if (!fits)
        ORV_LOG_WARN(
            "cannot convert the int64 value for proper use in JavaScript: " << value.value());
    return QScriptValue(number);
}

// Fractions are cut towards zero, so 1.5 gives 1 and a warning. NaN fails both range comparisons
// and, like a number out of range, leaves the smallest int64 as the result, also with a warning.
void ScriptConversions::Int64FromScript(const QScriptValue& value, Int64& out) {
    const double number = value.toNumber();
    std::int64_t result = std::numeric_limits<std::int64_t>::min();
    if (number >= -9223372036854775808.0 && number < 9223372036854775808.0)
        result = static_cast<std::int64_t>(number);
    out = Int64(result);
    if (!(static_cast<double>(result) == number))
        ORV_LOG_WARN(
            "cannot convert the JavaScript value to int64: " << value.toString().toStdWString());
}

// Scripts get a Date at local midnight of the calendar day; a time of day in the native value is
// not carried over. A value whose ISO text does not validate, or holds no real date, becomes null.
QScriptValue ScriptConversions::DateToScript(QScriptEngine* engine, const FdoDateTime& value) {
    const std::wstring text = orv::DateTime::ToISO8601(value, true);
    if (!orv::DateTime::Validate(text, true))
        return QScriptValue(QScriptValue::NullValue);
    const QDate date = QDate::fromString(QString::fromStdWString(text), Qt::ISODate);
    if (!date.isValid())
        return QScriptValue(QScriptValue::NullValue);
    return engine->newDate(QDateTime(date, QTime(0, 0), Qt::LocalTime));
}

// Works on the value's string form. Text that fails validation leaves out as the caller set it.
void ScriptConversions::DateFromScript(const QScriptValue& value, FdoDateTime& out) {
    const std::wstring text = value.toString().toStdWString();
    if (orv::DateTime::Validate(text, true))
        orv::DateTime::ParseISO8601(text.c_str(), out);
}

// Must run for an engine before its scripts exchange these types with native slots; a second
// engine needs its own call.
void ScriptConversions::Register(QScriptEngine* engine) {
    static const int int64Id = RegisterName<Int64>("Int64");
    (void)int64Id;
    qScriptRegisterMetaType<Int64>(engine, &Int64ToScript, &Int64FromScript);
    static const int wideId = RegisterName<const wchar_t*>("const wchar_t*");
    (void)wideId;
    qScriptRegisterMetaType<const wchar_t*>(engine, &WideToScript, &WideFromScript);
    static const int dateId = RegisterName<FdoDateTime>("FdoDateTime");
    (void)dateId;
    qScriptRegisterMetaType<FdoDateTime>(engine, &DateToScript, &DateFromScript);

    // The element types of the object vectors convert before the vectors do.
    Color::AddClass(engine);
    ThemeType::AddClass(engine);
    Model::AddClass(engine);
    DataProvider::AddClass(engine);
    DataImportConfig::AddClass(engine);

    // The name strings must match the spelling used in slot signatures, because Qt looks up
    // parameter types by that text.
    RegisterSequence<QVector<int>>(engine, "QVector<int>");
    RegisterSequence<QVector<Int64>>(engine, "QVector<Int64>");
    RegisterSequence<QVector<QString>>(engine, "QVector<QString>");
    RegisterSequence<QStringList>(engine, "QStringList");
    RegisterSequence<QVector<Color*>>(engine, "QVector<Color*>");
    RegisterSequence<QVector<ThemeType*>>(engine, "QVector<ThemeType*>");
    RegisterSequence<QVector<Model*>>(engine, "QVector<Model*>");
    RegisterSequence<QVector<DataProvider*>>(engine, "QVector<DataProvider*>");
    RegisterSequence<QVector<DataImportConfig*>>(engine, "QVector<DataImportConfig*>");

    RegisterEnum<Enums::OperationType>(engine, "Enums::OperationType");
    RegisterEnum<Enums::FdoSpatialOperation>(engine, "Enums::FdoSpatialOperation");
    RegisterEnum<Enums::GeometryType>(engine, "Enums::GeometryType");
    RegisterEnum<Enums::Unit>(engine, "Enums::Unit");
    RegisterEnum<Enums::SkyType>(engine, "Enums::SkyType");
    RegisterEnum<Enums::ZHandling>(engine, "Enums::ZHandling");
    RegisterEnum<Enums::AnchorType>(engine, "Enums::AnchorType");
    RegisterEnum<Enums::LandXMLType>(engine, "Enums::LandXMLType");
    RegisterEnum<Enums::RasterType>(engine, "Enums::RasterType");
    RegisterEnum<Enums::ColorPaletteType>(engine, "Enums::ColorPaletteType");
    RegisterEnum<Enums::ThemeDistributionType>(engine, "Enums::ThemeDistributionType");
    RegisterEnum<Enums::CatalogType>(engine, "Enums::CatalogType");
    RegisterEnum<Enums::MessageBoxButton>(engine, "Enums::MessageBoxButton");
    RegisterEnum<Enums::ImageClassification>(engine, "Enums::ImageClassification");
    RegisterEnum<Enums::ColorMode>(engine, "Enums::ColorMode");
    RegisterEnum<Enums::FileOptions>(engine, "Enums::FileOptions");
    RegisterEnum<Enums::NetworkError>(engine, "Enums::NetworkError");
}

} // namespace js
} // namespace velm
