#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// 3D model files (FBX, 3DS, OBJ, COLLADA, DXF). Connecting a file comes with the 3D-model importer.
class SVCOREAPI_EXPORT FbxDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;
};

} // namespace api
} // namespace orv
