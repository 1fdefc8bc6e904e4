#pragma once

namespace fdo {
namespace detail {

// Throws the FDO exception "Invalid FGF stream!".
[[noreturn]] void ThrowInvalidFgf();

} // namespace detail
} // namespace fdo
