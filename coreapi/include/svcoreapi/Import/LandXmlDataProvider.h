#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// LandXML files: one configuration per kind of element a file holds.
class SVCOREAPI_EXPORT LandXmlDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;
    // Every configuration goes to the sink, whatever it answers, and each is recorded in the
    // usage data; a file that cannot be loaded gives nothing.
    void fileConnect(CoreCityModel* model, ConfigSink& sink,
                     const std::wstring& path) const override;
};

} // namespace api
} // namespace orv
