#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// 3D model files (FBX, 3DS, OBJ, COLLADA, DXF): one configuration per file, placed by the
// model-settings file (".pos") beside it when there is one.
class SVCOREAPI_EXPORT FbxDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;
    void fileConnect(CoreCityModel* model, ConfigSink& sink,
                     const std::wstring& path) const override;
};

} // namespace api
} // namespace orv
