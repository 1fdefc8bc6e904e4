// Entry point of one provider module; SV_OGR_PROVIDER_KIND names the provider.
#include "OgrConnection.h"

/// Looked up by name when the provider library is loaded.
extern "C" __attribute__((visibility("default"))) FdoIConnection* CreateConnection() {
    return new ogr_provider::Connection(ogr_provider::Kind::SV_OGR_PROVIDER_KIND);
}
