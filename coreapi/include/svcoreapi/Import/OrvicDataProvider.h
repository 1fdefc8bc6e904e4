#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// Model packages: one configuration per package class (corridors, surfaces, pipelines,
// structures) that holds features, read only from a package of the known version.
class SVCOREAPI_EXPORT OrvicDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;
    void fileConnect(CoreCityModel* model, ConfigSink& sink,
                     const std::wstring& path) const override;
};

} // namespace api
} // namespace orv
