#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include "svcoreapi/Theming/ThemingConfig.h"
#include "svscript/Color.h"
#include "svscript/Enums.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// A theme configuration a script fills in on its own: nothing else sees it until it is used to
// make a theme or written to one. A new one has no buckets, so it does not validate.
class SVSCRIPT_EXPORT ThemeConfig : public ObjectWrapperWithScriptCtor<ThemeConfig, QObject> {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)
    Q_PROPERTY(QString ThemeName READ GetThemeName WRITE SetThemeName)
    Q_PROPERTY(QString ClassName READ GetClassName WRITE SetClassName)
    Q_PROPERTY(QString PropertyName READ GetPropertyName WRITE SetPropertyName)
    Q_PROPERTY(QString SubsetPath READ GetSubsetPath WRITE SetSubsetPath)
    Q_PROPERTY(QString SubsetName READ GetSubsetName WRITE SetSubsetName)
    Q_PROPERTY(QString SubsetFdoExpr READ GetSubsetFdoExpr WRITE SetSubsetFdoExpr)
    Q_PROPERTY(uint NumBuckets READ GetNumBuckets WRITE SetNumBuckets)
    Q_PROPERTY(uint Priority READ GetPriority WRITE SetPriority)
    Q_PROPERTY(ushort TransparencyPercent READ GetTransparencyPercent WRITE SetTransparencyPercent)
    Q_PROPERTY(QVector<Color*> ColorPalette READ GetColorPalette WRITE SetColorPalette)
    Q_PROPERTY(
        Enums::ColorPaletteType ColorPaletteType READ GetColorPaletteType WRITE SetColorPaletteType)
    Q_PROPERTY(Enums::ThemeDistributionType DistType READ GetDistType WRITE SetDistType)

public:
    ThemeConfig();
    explicit ThemeConfig(const orv::ThemingConfig& config);

    const orv::ThemingConfig& config() const { return m_config; }

    virtual bool GetEnabled() const;
    virtual void SetEnabled(bool enabled);
    virtual QString GetThemeName() const;
    virtual void SetThemeName(const QString& name);
    virtual QString GetClassName() const;
    virtual void SetClassName(const QString& name);
    virtual QString GetPropertyName() const;
    virtual void SetPropertyName(const QString& name);
    virtual QString GetSubsetPath() const;
    virtual void SetSubsetPath(const QString& path);
    virtual QString GetSubsetName() const;
    virtual void SetSubsetName(const QString& name);
    virtual QString GetSubsetFdoExpr() const;
    virtual void SetSubsetFdoExpr(const QString& expression);
    virtual uint GetNumBuckets() const;
    virtual void SetNumBuckets(uint count);
    virtual uint GetPriority() const;
    virtual void SetPriority(uint priority);
    virtual ushort GetTransparencyPercent() const;
    virtual void SetTransparencyPercent(ushort percent);
    virtual QVector<Color*> GetColorPalette() const;
    virtual void SetColorPalette(const QVector<Color*>& colors);
    virtual Enums::ColorPaletteType GetColorPaletteType() const;
    virtual void SetColorPaletteType(Enums::ColorPaletteType type);
    virtual Enums::ThemeDistributionType GetDistType() const;
    virtual void SetDistType(Enums::ThemeDistributionType type);

    // New colours in palette order, and the palette made of the given ones (nulls skipped):
    // shared with the theme's colour table.
    static QVector<Color*> ToColors(const std::vector<orv::Color4B>& colors);
    static std::vector<orv::Color4B> FromColors(const QVector<Color*>& colors);

public slots:
    virtual bool Validate() const;

private:
    orv::ThemingConfig m_config;
};

} // namespace js
} // namespace velm
