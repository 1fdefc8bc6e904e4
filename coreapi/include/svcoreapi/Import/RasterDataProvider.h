#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <string>

namespace orv {
namespace api {

// Images and elevation grids. Files that can be read as one raster (neighbouring tiles of one
// kind) become one configuration each group: a terrain surface for grids, a terrain texture
// for images.
class SVCOREAPI_EXPORT RasterDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;
    void fileConnect(CoreCityModel* model, ConfigSink& sink,
                     const std::wstring& path) const override;
    void filesConnect(CoreCityModel* model, ConfigSink& sink,
                      const IDataArray<const std::wstring>& files) const override;

    // Image formats (unless `gridsOnly`), then elevation grids; every one is passed,
    // whatever the sink answers.
    static void GetExtensions(IEnumerate<std::wstring>& sink, bool gridsOnly);
    // Exact comparison, dot included.
    static bool IsGridExtension(const std::wstring& extension);
};

} // namespace api
} // namespace orv
