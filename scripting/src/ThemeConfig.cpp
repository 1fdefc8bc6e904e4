/*
 * Gives scripts an editable copy of a theme's settings. The object owns its native configuration
 * by value, so changes stay here until it is passed on, to ThemeType::SetThemeConfig or to the
 * ThemeType constructor. Strings are converted between QString and std::wstring on the way in and
 * out, and colours between script objects and plain native values. The scalar setters store what
 * they get; Validate asks the native configuration about the whole.
 */
#include "svscript/ThemeConfig.h"

namespace velm {
namespace js {

ThemeConfig::ThemeConfig() = default;

// Copies the settings, so the source may be a local variable, as it is in
// ThemeType::GetThemeConfig.
ThemeConfig::ThemeConfig(const orv::ThemingConfig& config) : m_config(config) {}

bool ThemeConfig::GetEnabled() const {
    return m_config.enabled;
}

void ThemeConfig::SetEnabled(bool enabled) {
    m_config.enabled = enabled;
}

QString ThemeConfig::GetThemeName() const {
    return QString::fromStdWString(m_config.name);
}

void ThemeConfig::SetThemeName(const QString& name) {
    m_config.name = name.toStdWString();
}

QString ThemeConfig::GetClassName() const {
    return QString::fromStdWString(m_config.className);
}

void ThemeConfig::SetClassName(const QString& name) {
    m_config.className = name.toStdWString();
}

QString ThemeConfig::GetPropertyName() const {
    return QString::fromStdWString(m_config.propertyName);
}

void ThemeConfig::SetPropertyName(const QString& name) {
    m_config.propertyName = name.toStdWString();
}

QString ThemeConfig::GetSubsetPath() const {
    return QString::fromStdWString(m_config.subsetPath);
}

void ThemeConfig::SetSubsetPath(const QString& path) {
    m_config.subsetPath = path.toStdWString();
}

QString ThemeConfig::GetSubsetName() const {
    return QString::fromStdWString(m_config.subsetName);
}

void ThemeConfig::SetSubsetName(const QString& name) {
    m_config.subsetName = name.toStdWString();
}

QString ThemeConfig::GetSubsetFdoExpr() const {
    return QString::fromStdWString(m_config.subsetExpression);
}

void ThemeConfig::SetSubsetFdoExpr(const QString& expression) {
    m_config.subsetExpression = expression.toStdWString();
}

uint ThemeConfig::GetNumBuckets() const {
    return m_config.bucketCount;
}

void ThemeConfig::SetNumBuckets(uint count) {
    m_config.bucketCount = count;
}

uint ThemeConfig::GetPriority() const {
    return m_config.priority;
}

void ThemeConfig::SetPriority(uint priority) {
    m_config.priority = priority;
}

ushort ThemeConfig::GetTransparencyPercent() const {
    return m_config.transparency;
}

void ThemeConfig::SetTransparencyPercent(ushort percent) {
    m_config.transparency = percent;
}

// The colours are fresh copies: changing one has no effect until the vector goes back through
// SetColorPalette.
QVector<Color*> ThemeConfig::GetColorPalette() const {
    return ToColors(m_config.colorTable);
}

void ThemeConfig::SetColorPalette(const QVector<Color*>& colors) {
    m_config.colorTable = FromColors(colors);
}

Enums::ColorPaletteType ThemeConfig::GetColorPaletteType() const {
    return static_cast<Enums::ColorPaletteType>(m_config.paletteType);
}

// An invalid value raises a type error and keeps the former palette type. The cast needs both
// enumerations to use the same numbers.
void ThemeConfig::SetColorPaletteType(Enums::ColorPaletteType type) {
    if (!Enums::IsValidEnum(type)) {
        ThrowTypeError(QStringLiteral("SetColorPaletteType"),
                       {QStringLiteral("(orv.Enums.ColorPaletteType)")});
        return;
    }
    m_config.paletteType = static_cast<orv::ColorUtil::EColorPaletteType>(type);
}

Enums::ThemeDistributionType ThemeConfig::GetDistType() const {
    return static_cast<Enums::ThemeDistributionType>(m_config.type);
}

// Checked like SetColorPaletteType: a refused value leaves the distribution type unchanged.
void ThemeConfig::SetDistType(Enums::ThemeDistributionType type) {
    if (!Enums::IsValidEnum(type)) {
        ThrowTypeError(QStringLiteral("SetDistType"),
                       {QStringLiteral("(orv.Enums.ThemeDistributionType)")});
        return;
    }
    m_config.type = static_cast<orv::ThemingDistributionType>(type);
}

// Allocates one script object per entry and keeps the order. The vector holds bare pointers and
// does not delete them. ThemeType uses this for its colour table too.
QVector<Color*> ThemeConfig::ToColors(const std::vector<orv::Color4B>& colors) {
    QVector<Color*> out;
    out.reserve(static_cast<int>(colors.size()));
    for (const orv::Color4B& c : colors)
        out.append(new Color(c));
    return out;
}

// Null entries, which come from script elements that are no Color, are dropped and later ones move
// up: red, null, blue gives two colours with blue at index 1. The values are copied and the script
// objects stay untouched.
std::vector<orv::Color4B> ThemeConfig::FromColors(const QVector<Color*>& colors) {
    std::vector<orv::Color4B> out;
    for (const Color* c : colors)
        if (c)
            out.push_back(c->value());
    return out;
}

bool ThemeConfig::Validate() const {
    return m_config.validate();
}

} // namespace js
} // namespace velm
