#pragma once

#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// One kind of data source that turns files or connections into import configurations. The
// providers themselves come with the importers; the application's registry holds them.
class SVCOREAPI_EXPORT IDataProvider {
public:
    enum Type { FileSource = 1, FdoSource = 2 };

    virtual ~IDataProvider();
    virtual int getType() const = 0;
    virtual const wchar_t* getName() const = 0;
};

} // namespace api
} // namespace orv
