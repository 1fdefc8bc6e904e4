#include "FgfError.h"

#include "Fdo/FdoException.h"

namespace fdo {
namespace detail {

void ThrowInvalidFgf() {
    throw FdoException::Create(L"Invalid FGF stream!");
}

} // namespace detail
} // namespace fdo
