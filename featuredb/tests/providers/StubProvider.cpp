// A provider library whose entry point makes a connection that can do
// nothing but tell which library made it.
#include "Fdo/FdoIConnection.h"

namespace {

// Getters give null, zero or the closed state and setters drop their argument, so a caller can
// query the object but never open it or get a command from it.
class StubConnection : public FdoIConnection {
public:
    FdoICommandCapabilities* GetCommandCapabilities() override { return nullptr; }
    FdoIConnectionInfo* GetConnectionInfo() override { return nullptr; }
    // SetConnectionString discards its argument, so this text stays the same for the object's
    // whole life.
    FdoString* GetConnectionString() override { return L"stub provider"; }
    void SetConnectionString(FdoString*) override {}
    FdoConnectionState GetConnectionState() override { return FdoConnectionState_Closed; }
    FdoInt32 GetConnectionTimeout() override { return 0; }
    void SetConnectionTimeout(FdoInt32) override {}
    FdoConnectionState Open() override {
        // Create yields a pointer, so handlers must catch FdoException pointers, not references.
        throw FdoConnectionException::Create(L"stub connections do not open");
    }
    void Close() override {}
    FdoICommand* CreateCommand(FdoInt32) override {
        throw FdoCommandException::Create(L"stub connections have no commands");
    }
    void SetConfiguration(FdoIoStream*) override {}
};

} // namespace

extern "C" __attribute__((visibility("default"))) FdoIConnection* CreateConnection() {
    // Nothing here keeps the pointer; releasing it is up to the caller.
    return new StubConnection();
}
