#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "svscript/Import/DataImportConfig.h"
#include "svscript/Model.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace orv {
namespace api {
class IDataProvider;
}
} // namespace orv

namespace velm {
namespace js {

// A data provider as scripts see it: it turns files into import configurations of a model.
class SVSCRIPT_EXPORT DataProvider : public ObjectWrapper<DataProvider, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName)
    Q_PROPERTY(QStringList Extensions READ GetExtensions)

public:
    // Shares the provider, which must not be null.
    explicit DataProvider(const std::shared_ptr<orv::api::IDataProvider>& provider);
    ~DataProvider() override;

    virtual QString GetName() const;
    // In the provider's order.
    virtual QStringList GetExtensions() const;

public slots:
    // New, unsaved configurations of their kinds (null for a kind scripts do not know); a
    // null model throws the type error.
    virtual QVector<DataImportConfig*> FilesConnect(Model* model, const QStringList& filenames);
    virtual QVector<DataImportConfig*> FileConnect(Model* model, const QString& filename);

private:
    std::shared_ptr<orv::api::IDataProvider> m_provider;
};

} // namespace js
} // namespace velm
