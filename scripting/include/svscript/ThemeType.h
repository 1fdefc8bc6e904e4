#pragma once

#include <memory>

#include <QObject>
#include <QScriptValue>
#include <QString>
#include <QVector>

#include "svscript/Color.h"
#include "svscript/Database.h"
#include "svscript/Enums.h"
#include "svscript/Int64.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"
#include "svscript/ThemeConfig.h"

namespace orv {
class ThemingItem;
}

namespace velm {
namespace js {

// One theme as scripts see it: a view over a shared classifier. Several script objects, the
// lists that hold the theme and the view that colours with it all see the same classifier.
class SVSCRIPT_EXPORT ThemeType : public ObjectWrapperWithScriptCtor<ThemeType, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(uint Priority READ GetPriority WRITE SetPriority)
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)
    Q_PROPERTY(bool Outdated READ GetOutdated)
    Q_PROPERTY(ThemeConfig* ThemeConfig READ GetThemeConfig WRITE SetThemeConfig)
    Q_PROPERTY(QVector<Color*> ColorTable READ GetColorTable WRITE SetColorTable)
    Q_PROPERTY(Database* Db READ GetDb)
    Q_PROPERTY(int UniqueID READ GetUniqueID)
    Q_PROPERTY(int ClassID READ GetClassID)
    Q_PROPERTY(QString ClassName READ GetClassName)
    Q_PROPERTY(QString SubsetPath READ GetSubsetPath)
    Q_PROPERTY(float AlphaFactor READ GetAlphaFactor)
    Q_PROPERTY(uint NumBuckets READ GetNumBuckets)
    Q_PROPERTY(Enums::ThemeDistributionType DistType READ GetDistType)
    Q_PROPERTY(ushort TransparencyPercent READ GetTransparencyPercent)
    Q_PROPERTY(
        Enums::ColorPaletteType ColorPaletteType READ GetColorPaletteType WRITE SetColorPaletteType)

public:
    // Over a shared classifier (which must not be null).
    explicit ThemeType(const std::shared_ptr<orv::ThemingItem>& item);
    // A new, outdated theme of the configuration's distribution over the database; throws
    // std::runtime_error for a null database or configuration and an invalid configuration.
    ThemeType(Database* db, ThemeConfig* config);
    ~ThemeType() override;

    virtual QString GetName() const;
    virtual void SetName(const QString& name);
    virtual uint GetPriority() const;
    virtual void SetPriority(uint priority);
    virtual bool GetEnabled() const;
    virtual void SetEnabled(bool enabled);
    virtual bool GetOutdated() const;
    virtual ThemeConfig* GetThemeConfig() const;
    // A null configuration is ignored.
    virtual void SetThemeConfig(ThemeConfig* config);
    virtual QVector<Color*> GetColorTable() const;
    virtual void SetColorTable(const QVector<Color*>& colors);
    virtual Database* GetDb() const;
    virtual int GetUniqueID() const;
    virtual int GetClassID() const;
    virtual QString GetClassName() const;
    virtual QString GetSubsetPath() const;
    virtual float GetAlphaFactor() const;
    virtual uint GetNumBuckets() const;
    virtual Enums::ThemeDistributionType GetDistType() const;
    virtual ushort GetTransparencyPercent() const;
    virtual Enums::ColorPaletteType GetColorPaletteType() const;
    virtual void SetColorPaletteType(Enums::ColorPaletteType type);

    virtual const std::shared_ptr<orv::ThemingItem>& GetThemingItem() const;

    // Exactly (Database, ThemeConfig), both not null.
    static QScriptValue ScriptCtor(QScriptContext* context, QScriptEngine* engine);

public slots:
    virtual Color* GetColor(int classID, Int64 featureID) const;
    virtual bool IsSubsetTheme() const;
    virtual void SetOutdated();
    // The bucket's lower and upper bound become the property "Value" of the two objects: a
    // number for a numeric bound, else text, null when the bucket has no such bound.
    virtual void GetRangeAtIndex(QScriptValue min, QScriptValue max, uint index) const;
    // A null colour, and an index past the buckets, change nothing.
    virtual void SetColorAtIndex(Color* color, uint index);
    // The empty colour for an index past the buckets.
    virtual Color* GetColorAtIndex(uint index) const;
    virtual bool ValidateConfig() const;
    virtual bool Refresh();

private:
    std::shared_ptr<orv::ThemingItem> m_item;
};

} // namespace js
} // namespace velm
