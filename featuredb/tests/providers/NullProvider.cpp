// A provider library whose entry point makes no connection.
class FdoIConnection;

extern "C" __attribute__((visibility("default"))) FdoIConnection* CreateConnection() {
    return nullptr;
}
