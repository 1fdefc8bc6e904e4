#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// Any FDO source, given everything by the caller: one FDO import configuration for every
// feature class with a geometry and (except for web feature services) at least one row.
class SVCOREAPI_EXPORT GenericFdoDataProvider : public IDataProvider {
public:
    int getType() const override;
    const wchar_t* getName() const override;
    const wchar_t* getGroup() const override;

    // `provider` must not be null; `configuration` may be.
    virtual void connect(CoreCityModel* model, ConfigSink& sink, const wchar_t* connection,
                         const wchar_t* provider, const wchar_t* configuration) const;

    // The text after the last "." when something follows it, else the whole name; null for
    // null.
    static const wchar_t* ShortName(const wchar_t* provider);
};

} // namespace api
} // namespace orv
