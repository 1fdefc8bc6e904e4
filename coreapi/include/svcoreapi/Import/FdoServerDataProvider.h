#pragma once

#include "svcoreapi/Import/GenericFdoDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// One FDO provider for database servers and web services, made by the connection dialog for
// the provider the user chose; not in the registry.
class SVCOREAPI_EXPORT FdoServerDataProvider : public GenericFdoDataProvider {
public:
    // `provider` is not copied and must outlive the object.
    explicit FdoServerDataProvider(const wchar_t* provider);

    const wchar_t* getName() const override;
    const wchar_t* getFriendlyName() const override;

    using GenericFdoDataProvider::connect;
    virtual void connect(CoreCityModel* model, ConfigSink& sink, const wchar_t* connection,
                         const wchar_t* configuration) const;

private:
    const wchar_t* m_provider;
};

} // namespace api
} // namespace orv
