/*
 * Lets scripts ask a native import provider for its name, its file extensions and the import
 * configurations for given files. The native interface reports results by calling back into a
 * sink, so small collector classes gather them and the methods return them as Qt lists. Both
 * connect methods need a Model with a city model behind it, and run the provider inside
 * GuardedCall.
 */
#include "svscript/DataProvider.h"

#include <string>
#include <vector>

#include "NativeGuard.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/Enumerate.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/IDataProvider.h"
#include "svscript/Model.h"

namespace velm {
namespace js {

namespace {

// Holds shared pointers, so the configurations stay alive until WrapAll has wrapped them.
class ConfigCollector : public orv::api::IDataProvider::ConfigSink {
public:
    bool Enumerate(const std::shared_ptr<orv::api::DataImportConfig>& config) override {
        configs.push_back(config);
        return true;
    }
    std::vector<std::shared_ptr<orv::api::DataImportConfig>> configs;
};

class ExtensionCollector : public orv::IEnumerate<std::wstring> {
public:
    bool Enumerate(const std::wstring& extension) override {
        extensions << QString::fromStdWString(extension);
        return true;
    }
    QStringList extensions;
};

// Keeps the order in which the provider reported the configurations, with one entry for each.
QVector<DataImportConfig*> WrapAll(const ConfigCollector& sink) {
    QVector<DataImportConfig*> out;
    for (const auto& config : sink.configs)
        out.append(DataImportConfig::Wrap(config));
    return out;
}

} // namespace

DataProvider::DataProvider(const std::shared_ptr<orv::api::IDataProvider>& provider)
    : m_provider(provider) {}

DataProvider::~DataProvider() = default;

QString DataProvider::GetName() const {
    const wchar_t* name = m_provider->getName();
    return name ? QString::fromWCharArray(name) : QString();
}

QStringList DataProvider::GetExtensions() const {
    ExtensionCollector sink;
    m_provider->getExtensions(sink);
    return sink.extensions;
}

QVector<DataImportConfig*> DataProvider::FilesConnect(Model* model, const QStringList& filenames) {
    // Checked before the provider is called, since the city model is dereferenced below. The
    // script gets a type error and the C++ caller an empty list.
    if (!model || !model->GetCityModel()) {
        ThrowTypeError(QStringLiteral("FilesConnect"), {QStringLiteral("(Model, filenames)")});
        return {};
    }
    std::vector<std::wstring> files;
    for (const QString& name : filenames)
        files.push_back(name.toStdWString());
    ConfigCollector sink;
    // The result of GuardedCall is not used: the list returned holds whatever reached the sink.
    // That is why sink is declared outside the lambda.
    GuardedCall(engine(), false, [&] {
        m_provider->filesConnect(model->GetCityModel().get(), sink,
                                 orv::IDataArray<const std::wstring>(files));
        return true;
    });
    return WrapAll(sink);
}

QVector<DataImportConfig*> DataProvider::FileConnect(Model* model, const QString& filename) {
    if (!model || !model->GetCityModel()) {
        ThrowTypeError(QStringLiteral("FileConnect"), {QStringLiteral("(Model, filename)")});
        return {};
    }
    // Same scheme as FilesConnect, for one name passed as a plain string instead of an array.
    ConfigCollector sink;
    GuardedCall(engine(), false, [&] {
        m_provider->fileConnect(model->GetCityModel().get(), sink, filename.toStdWString());
        return true;
    });
    return WrapAll(sink);
}

} // namespace js
} // namespace velm
