// The effect-file parser over any bytes, through the null device (no GL needed): an effect
// file named by a model's styles or tiles.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "Vesk/Device.h"
#include "Vesk/ShaderEffect.h"

namespace {

const std::string& InputFile() {
    static const std::string path = "/tmp/fuzz_effect_" + std::to_string(getpid()) + ".fx";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(InputFile().c_str(), "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    // A device of its own each time: a device keeps the effects it compiled by file name.
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device =
        Vesk::Devices::Sys::CreateNullDevice();
    Vesk::Devices::AcquireEffect(device.Get(), std::wstring(InputFile().begin(), InputFile().end()),
                                 nullptr, nullptr, 0);
    return 0;
}
