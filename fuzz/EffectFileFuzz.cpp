// The effect-file parser over any bytes, through the null device (no GL needed): an effect
// file named by a model's styles or tiles.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInputFile.h"
#include "Vesk/Device.h"
#include "Vesk/ShaderEffect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring input = svfuzz::WriteInputFile("effect", ".fx", data, size);
    if (input.empty())
        return 0;
    // A device of its own each time: a device keeps the effects it compiled by file name.
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device =
        Vesk::Devices::Sys::CreateNullDevice();
    Vesk::Devices::AcquireEffect(device.Get(), input, nullptr, nullptr, 0);
    return 0;
}
