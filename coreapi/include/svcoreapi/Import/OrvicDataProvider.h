#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// Model packages. Connecting a file comes with the model-package importer.
class SVCOREAPI_EXPORT OrvicDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;
};

} // namespace api
} // namespace orv
