/*
 * Rethrows the exception being handled to extract an FdoException message; call it inside a catch
 * block, since a bare throw elsewhere terminates.
 */
#include "svcore/fdo/CaughtFdoException.h"

#include "Fdo/FdoCaught.h"

namespace orv {

bool TakeCaughtFdoException(std::wstring& message) {
    try {
        throw;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        message = caught.Message();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace orv
