#pragma once

#include "Vesk/Effect.h"

namespace Vesk {
namespace Devices {
namespace detail {

// A new stock effect of that name on the device, or null.
Objects::AutoPtr<IRenderEffect> CreateStockEffect(AVirtualDevice* device,
                                                  const Objects::Intern& name);

} // namespace detail
} // namespace Devices
} // namespace Vesk
