#pragma once
#include "Fdo/FdoException.h"

#include <string>

/// The message of an exception, empty for a null exception or one without a message: the text
/// every catcher logs or passes on.
inline std::wstring FdoExceptionMessage(FdoException* e) {
    FdoString* text = e ? e->GetExceptionMessage() : nullptr;
    return text ? std::wstring(text) : std::wstring();
}

/// The catcher's reference on an exception thrown as a pointer, released when the holder goes,
/// whichever way the catch block is left. The first line of every `catch (FdoException* e)`:
///
///     } catch (FdoException* e) {
///         const FdoCaught caught(e);
///
/// A block that throws the exception on hands the reference back with `Detach()` first.
class FdoCaught {
public:
    explicit FdoCaught(FdoException* e) noexcept : m_e(e) {}
    ~FdoCaught() {
        if (m_e)
            m_e->Release();
    }
    FdoCaught(const FdoCaught&) = delete;
    FdoCaught& operator=(const FdoCaught&) = delete;

    /// The exception's message, empty when there is none.
    std::wstring Message() const { return FdoExceptionMessage(m_e); }
    /// The exception, without a reference of its own (null once detached).
    FdoException* Get() const noexcept { return m_e; }
    /// Gives the reference up, to throw the exception on.
    FdoException* Detach() noexcept {
        FdoException* e = m_e;
        m_e = nullptr;
        return e;
    }

private:
    FdoException* m_e;
};
