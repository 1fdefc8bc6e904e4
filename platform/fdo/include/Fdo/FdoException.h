#pragma once
#include "Fdo/FdoIDisposable.h"

#include <string>

/// Error object of the layer. Thrown as a pointer (`throw FdoException::Create(...)`);
/// the catcher owns the reference and releases it.
class FDOAPI_EXPORT FdoException : public FdoIDisposable {
public:
    static FdoException* Create();
    static FdoException* Create(FdoString* message);
    static FdoException* Create(FdoString* message, FdoException* cause);

    /// The message; valid as long as the exception lives.
    virtual FdoString* GetExceptionMessage();
    /// The exception that caused this one, with a reference, or null.
    FdoException* GetCause();
    void SetCause(FdoException* cause);
    /// Name of the concrete class, for diagnostics.
    virtual FdoString* GetExceptionClassName() { return L"FdoException"; }

protected:
    FdoException() = default;
    FdoException(FdoString* message, FdoException* cause);
    ~FdoException() override;

private:
    std::wstring m_message;
    FdoException* m_cause = nullptr;
};

/// Errors of expression construction and parsing.
class FDOAPI_EXPORT FdoExpressionException : public FdoException {
public:
    static FdoExpressionException* Create(FdoString* message, FdoException* cause = nullptr);
    FdoString* GetExceptionClassName() override { return L"FdoExpressionException"; }

protected:
    FdoExpressionException(FdoString* message, FdoException* cause)
        : FdoException(message, cause) {}
};

/// Errors of filter construction and parsing.
class FDOAPI_EXPORT FdoFilterException : public FdoException {
public:
    static FdoFilterException* Create(FdoString* message, FdoException* cause = nullptr);
    FdoString* GetExceptionClassName() override { return L"FdoFilterException"; }

protected:
    FdoFilterException(FdoString* message, FdoException* cause) : FdoException(message, cause) {}
};
