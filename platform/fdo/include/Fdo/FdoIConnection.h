#pragma once
// A connection to a data store, made by a provider.
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIoMemoryStream.h"

enum FdoConnectionState {
    FdoConnectionState_Busy = 0,
    FdoConnectionState_Closed = 1,
    FdoConnectionState_Open = 2,
    FdoConnectionState_Pending = 3
};

/// Errors of connecting and of connection strings.
class FDOAPI_EXPORT FdoConnectionException : public FdoException {
public:
    static FdoConnectionException* Create(FdoString* message, FdoException* cause = nullptr);
    FdoString* GetExceptionClassName() override { return L"FdoConnectionException"; }

protected:
    FdoConnectionException(FdoString* message, FdoException* cause)
        : FdoException(message, cause) {}
};

/// Errors a command raises while it runs.
class FDOAPI_EXPORT FdoCommandException : public FdoException {
public:
    static FdoCommandException* Create(FdoString* message, FdoException* cause = nullptr);
    FdoString* GetExceptionClassName() override { return L"FdoCommandException"; }

protected:
    FdoCommandException(FdoString* message, FdoException* cause) : FdoException(message, cause) {}
};

/// Errors of schema description and changes.
class FDOAPI_EXPORT FdoSchemaException : public FdoException {
public:
    static FdoSchemaException* Create(FdoString* message, FdoException* cause = nullptr);
    FdoString* GetExceptionClassName() override { return L"FdoSchemaException"; }

protected:
    FdoSchemaException(FdoString* message, FdoException* cause) : FdoException(message, cause) {}
};

class FDOAPI_EXPORT FdoICommandCapabilities : public FdoIDisposable {
public:
    /// The FdoCommandType values the connection creates; valid while this lives.
    virtual FdoInt32* GetCommands(FdoInt32& size) = 0;
    virtual bool SupportsParameters() = 0;
    virtual bool SupportsTimeout() = 0;
    virtual bool SupportsSelectExpressions() = 0;
    virtual bool SupportsSelectFunctions() = 0;
    virtual bool SupportsSelectDistinct() = 0;
    virtual bool SupportsSelectOrdering() = 0;
    virtual bool SupportsSelectGrouping() = 0;
};

class FDOAPI_EXPORT FdoIConnectionInfo : public FdoIDisposable {
public:
    virtual FdoString* GetProviderName() = 0;
    virtual FdoString* GetProviderDisplayName() = 0;
    virtual FdoString* GetProviderDescription() = 0;
    virtual FdoString* GetProviderVersion() = 0;
    virtual FdoString* GetFeatureDataObjectsVersion() = 0;
    /// The properties the connection string may set, with a reference.
    virtual FdoIDataStorePropertyDictionary* GetConnectionProperties() = 0;
};

class FdoIConnection;

/// A transaction of a connection: the writes made through the connection's commands after
/// BeginTransaction take effect together on Commit, or not at all on Rollback (also when
/// the last reference goes without either).
class FDOAPI_EXPORT FdoITransaction : public FdoIDisposable {
public:
    /// The connection with a reference.
    virtual FdoIConnection* GetConnection() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

class FDOAPI_EXPORT FdoIConnection : public FdoIDisposable {
public:
    virtual FdoICommandCapabilities* GetCommandCapabilities() = 0;
    virtual FdoIConnectionInfo* GetConnectionInfo() = 0;
    /// "Key=value;..."; values may be double-quoted.
    virtual FdoString* GetConnectionString() = 0;
    /// Only while the connection is closed.
    virtual void SetConnectionString(FdoString* value) = 0;
    virtual FdoConnectionState GetConnectionState() = 0;
    virtual FdoInt32 GetConnectionTimeout() = 0;
    virtual void SetConnectionTimeout(FdoInt32 value) = 0;
    virtual FdoConnectionState Open() = 0;
    virtual void Close() = 0;
    /// A new command of an FdoCommandType; throws for a type the connection lacks.
    virtual FdoICommand* CreateCommand(FdoInt32 commandType) = 0;
    /// A configuration document (read from its start); null clears it.
    virtual void SetConfiguration(FdoIoStream* stream) = 0;
    /// Starts a transaction (one reference for the caller); throws when the connection
    /// has none to offer or one is open already.
    virtual FdoITransaction* BeginTransaction() {
        throw FdoCommandException::Create(L"Transactions are not supported by this connection.");
    }
};

/// A new command of the connection as the interface T, with one reference for the caller;
/// a provider that hands out a command of another kind raises an FdoCommandException like
/// any other command failure.
template <class T> T* FdoCreateCommandAs(FdoIConnection* connection, FdoInt32 type) {
    FdoICommand* command = connection->CreateCommand(type);
    T* result = dynamic_cast<T*>(command);
    if (!result) {
        FDO_SAFE_RELEASE(command);
        throw FdoCommandException::Create(L"command of an unexpected kind");
    }
    return result;
}

/// Entry point every provider library exports as "CreateConnection".
typedef FdoIConnection* (*FdoCreateConnectionFunction)();
