#pragma once

#include "svcoreapi/Import/GenericFdoDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <string>
#include <vector>

namespace orv {
namespace api {

// One FDO provider over files with the given extensions.
class SVCOREAPI_EXPORT FdoFileDataProvider : public GenericFdoDataProvider {
public:
    // Neither text is copied; both must outlive the object. `friendlyName` may be null.
    FdoFileDataProvider(const wchar_t* provider, const wchar_t* friendlyName);

    int getType() const override;
    const wchar_t* getName() const override;
    const wchar_t* getFriendlyName() const override;
    // Connects the file through the provider's own connection string and records the
    // connection in the usage data, whether or not anything was found.
    void fileConnect(CoreCityModel* model, ConfigSink& sink,
                     const std::wstring& path) const override;
    void getExtensions(IEnumerate<std::wstring>& sink) const override;

    virtual void addExtension(const wchar_t* extension);
    // Whether the FDO provider exists on this system; the files of one that does not (a
    // Windows-only provider) cannot be read here.
    bool isInstalled() const;

private:
    const wchar_t* m_provider;
    const wchar_t* m_friendlyName;
    std::vector<std::wstring> m_extensions;
};

} // namespace api
} // namespace orv
