/*
 * Wraps one live native theme for scripts. The wrapper shares ownership of the item, so several
 * wrappers can stand for the same theme and a setter acts on it directly. Scripts build a theme
 * from a database and a configuration: ScriptCtor checks the arguments, then the constructor has
 * NewTheme create the item or throw. Settings as a whole go out as a detached ThemeConfig copy and
 * come back through SetThemeConfig. Calls that may throw, construction and Refresh, run inside
 * GuardedCall.
 */
#include "svscript/ThemeType.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "NativeGuard.h"
#include "featuredb/Value.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"

namespace velm {
namespace js {

namespace {

// Returns a usable item or throws, never null. It runs in the constructor's initialiser list, so a
// failure means that no ThemeType comes into being and m_item need not be tested in the other
// methods of an object built this way.
std::shared_ptr<orv::ThemingItem> NewTheme(Database* db, ThemeConfig* config) {
    if (!db)
        throw std::runtime_error("Failed to create new theming using an database");
    if (!config)
        throw std::runtime_error("Failed to create new theming using an empty configuration");
    if (!config->Validate())
        throw std::runtime_error("Failed to create new theming using an invalid configuration");
    // The factory can still return null for a configuration that passed Validate, hence the second
    // test.
    std::shared_ptr<orv::ThemingItem> item =
        orv::ThemingFactory::Instance().Create(db->database(), config->config());
    if (!item)
        throw std::runtime_error("Failed to create new theming using an invalid configuration");
    return item;
}

// Booleans and integers are read as reals too, so a script sees a number for all three kinds. Text
// is copied into the script string, which therefore does not depend on the native value's
// lifetime. Other kinds, such as an unset bound, become null.
QScriptValue BoundValue(const fdo::Value& value) {
    switch (value.Type()) {
    case fdo::Value::kBool:
    case fdo::Value::kInt:
    case fdo::Value::kReal:
        return QScriptValue(value.AsReal());
    case fdo::Value::kText:
    case fdo::Value::kBorrowedText:
        return QScriptValue(QString::fromWCharArray(value.AsString()));
    default:
        return QScriptValue(QScriptValue::NullValue);
    }
}

} // namespace

ThemeType::ThemeType(const std::shared_ptr<orv::ThemingItem>& item) : m_item(item) {}

ThemeType::ThemeType(Database* db, ThemeConfig* config) : m_item(NewTheme(db, config)) {}

ThemeType::~ThemeType() = default;

// Both pointers stay null unless there are exactly two arguments, and qobject_cast gives null for
// an object of another class, so one test covers a wrong count and wrong types.
QScriptValue ThemeType::ScriptCtor(QScriptContext* context, QScriptEngine* engine) {
    Database* db = nullptr;
    ThemeConfig* config = nullptr;
    if (context->argumentCount() == 2) {
        db = qobject_cast<Database*>(context->argument(0).toQObject());
        config = qobject_cast<ThemeConfig*>(context->argument(1).toQObject());
    }
    if (!db || !config)
        return ThrowTypeError(context, QStringLiteral("ThemeType"),
                              {QStringLiteral("(Database, ThemeConfig)")});
    // If the constructor throws, GuardedCall yields the null fallback and the script expression
    // evaluates to undefined.
    ThemeType* theme =
        GuardedCall<ThemeType*>(engine, nullptr, [&] { return new ThemeType(db, config); });
    if (!theme)
        return engine->undefinedValue();
    return ToOwnedScriptValue(engine, theme);
}

QString ThemeType::GetName() const {
    return QString::fromStdWString(m_item->name());
}

void ThemeType::SetName(const QString& name) {
    m_item->setName(name.toStdWString());
}

uint ThemeType::GetPriority() const {
    return m_item->priority();
}

void ThemeType::SetPriority(uint priority) {
    m_item->setPriority(priority);
}

bool ThemeType::GetEnabled() const {
    return m_item->enabled();
}

void ThemeType::SetEnabled(bool enabled) {
    m_item->setEnabled(enabled);
}

bool ThemeType::GetOutdated() const {
    return m_item->outdated();
}

// Returns a snapshot. Editing it does not touch the theme until it is handed to SetThemeConfig.
ThemeConfig* ThemeType::GetThemeConfig() const {
    orv::ThemingConfig config;
    m_item->getConfig(config);
    return new ThemeConfig(config);
}

// A null configuration is ignored and the theme keeps its settings.
void ThemeType::SetThemeConfig(ThemeConfig* config) {
    if (config)
        m_item->configure(config->config());
}

QVector<Color*> ThemeType::GetColorTable() const {
    return ThemeConfig::ToColors(m_item->getColorTable());
}

void ThemeType::SetColorTable(const QVector<Color*>& colors) {
    m_item->setColorTable(ThemeConfig::FromColors(colors));
}

Database* ThemeType::GetDb() const {
    return new Database(m_item->getDatabase());
}

int ThemeType::GetUniqueID() const {
    return static_cast<int>(m_item->uniqueID());
}

int ThemeType::GetClassID() const {
    return m_item->classID();
}

QString ThemeType::GetClassName() const {
    return QString::fromStdWString(m_item->className());
}

QString ThemeType::GetSubsetPath() const {
    return QString::fromStdWString(m_item->subsetPath());
}

float ThemeType::GetAlphaFactor() const {
    return m_item->commonAlphaFactor();
}

uint ThemeType::GetNumBuckets() const {
    return m_item->getNumValidBuckets();
}

Enums::ThemeDistributionType ThemeType::GetDistType() const {
    return static_cast<Enums::ThemeDistributionType>(m_item->type());
}

ushort ThemeType::GetTransparencyPercent() const {
    return m_item->transparencyInPercent();
}

Enums::ColorPaletteType ThemeType::GetColorPaletteType() const {
    return static_cast<Enums::ColorPaletteType>(m_item->paletteType());
}

// The undefined marker is refused before the cast, so the theme keeps its palette type after a
// type error.
void ThemeType::SetColorPaletteType(Enums::ColorPaletteType type) {
    if (!Enums::IsValidEnum(type)) {
        ThrowTypeError(QStringLiteral("SetColorPaletteType"),
                       {QStringLiteral("(orv.Enums.ColorPaletteType)")});
        return;
    }
    m_item->setPaletteType(static_cast<orv::ColorUtil::EColorPaletteType>(type));
}

const std::shared_ptr<orv::ThemingItem>& ThemeType::GetThemingItem() const {
    return m_item;
}

// A feature is identified by class ID and feature ID together; the class ID must fit 16 bits. The
// result is a copy of the colour.
Color* ThemeType::GetColor(int classID, Int64 featureID) const {
    return new Color(
        m_item->getColor(orv::ObjectInfo(static_cast<std::int16_t>(classID), featureID.value())));
}

bool ThemeType::IsSubsetTheme() const {
    return m_item->isSubsetTheme();
}

void ThemeType::SetOutdated() {
    m_item->setOutdated();
}

// Scripts have no output references, so the caller passes two objects and reads their Value
// property afterwards. The parameters are copies of the handles but refer to the caller's objects.
// With bounds 10 and 20, min.Value becomes 10 and max.Value 20. An argument that is no object is
// skipped, so passing null for one asks for the other alone.
void ThemeType::GetRangeAtIndex(QScriptValue min, QScriptValue max, uint index) const {
    fdo::Value low, high;
    m_item->getRangeAtIndex(low, high, index);
    const QString key = QStringLiteral("Value");
    if (min.isObject())
        min.setProperty(key, BoundValue(low));
    if (max.isObject())
        max.setProperty(key, BoundValue(high));
}

// A null colour is ignored. The index goes to the native theme as given.
void ThemeType::SetColorAtIndex(Color* color, uint index) {
    if (color)
        m_item->setColorAtIndex(color->value(), index);
}

Color* ThemeType::GetColorAtIndex(uint index) const {
    return new Color(m_item->getColorAtIndex(index));
}

bool ThemeType::ValidateConfig() const {
    return m_item->validateCurrentConfig();
}

// False means either that the native refresh reported failure or that it threw.
bool ThemeType::Refresh() {
    return GuardedCall(engine(), false, [&] { return m_item->refresh(); });
}

} // namespace js
} // namespace velm
