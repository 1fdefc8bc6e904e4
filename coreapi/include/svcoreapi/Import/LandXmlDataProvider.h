#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// LandXML files. Connecting a file comes with the LandXML importer.
class SVCOREAPI_EXPORT LandXmlDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;
};

} // namespace api
} // namespace orv
