#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMap>
#include <QString>

#include "featuredb/TableDef.h"
#include "propertybrowser/QtAbstractPropertyManager.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svframework/SvFrameworkExport.h"

namespace fdo {
class Database;
}

namespace orv {

class MappingEditorFactory;

// The attribute mappings of one or several vector import configurations as properties, one
// per target attribute. A property shows the source expression (with its unit) that all
// configurations share, or "<Multiple Values>"; an edit goes into every configuration. Beside
// the values it hands the editors the source attributes common to the configurations, the
// target class type and, for a single configuration, a connection to its source.
class SVFRAMEWORK_EXPORT MappingManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    using Config = api::FdoDataImportConfig;
    using Configs = std::vector<std::shared_ptr<Config>>;

    explicit MappingManager(QObject* parent = nullptr);
    ~MappingManager() override;

    // Existing properties stay and show the new configurations' values from now on.
    void set(const Configs& configs);
    // The attribute's one property, made on first request. The name must outlive the
    // manager (a column name of the model schema or one of svdata's attribute names).
    QtProperty* getProperty(const wchar_t* attribute);

    const fdo::TableDef& table() const { return m_table; }
    // svdata's ClassType; 0 when missing from the model or not the same for all.
    int targetType() const { return m_targetType; }
    // A new pooled connection to the source of the one configuration (the receiver gives it
    // back); null for none or several.
    fdo::Database* srcDb() const;

    const wchar_t* attributeName(const QtProperty* property) const;
    // The unit a new mapping of the attribute gets: the display length unit when the property
    // was made, for lengths; Undefined otherwise.
    Unit attributeUnit(const QtProperty* property) const;

    void signalScriptChanged();

    bool hasVariousValues(const QtProperty* property) const override;
    QString valueText(const QtProperty* property) const override;

    // For the editor factory only.
    void setValue(QtProperty* property, const QString& text);
    void setUnit(QtProperty* property, Unit unit);

signals:
    void scriptChanged();
    void configsChanged();
    void valueChanged(QtProperty* property);

protected:
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    friend class MappingEditorFactory;

    // The common value of the attribute; false (with the multiple-values text and Undefined)
    // when the configurations disagree. Plain leaves the unit out of the text.
    bool valueOf(QString& text, const wchar_t* attribute, Unit& unit, bool plain) const;
    bool valueOf(QString& text, const QtProperty* property, Unit& unit, bool plain) const;
    Config::SrcExpr& entry(std::size_t config, const QtProperty* property);

    QMap<const QtProperty*, const wchar_t*> m_names;
    QMap<const QtProperty*, Unit> m_units;
    std::map<std::wstring, QtProperty*> m_properties;
    std::vector<std::map<std::wstring, Config::SrcExpr>*> m_mappings;
    fdo::TableDef m_table;
    int m_targetType = 0;
    Configs m_configs;
};

} // namespace orv
