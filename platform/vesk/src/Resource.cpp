#include "Vesk/Resource.h"

#include "Backend.h"

namespace Vesk {
namespace Devices {

ADeviceResource::ADeviceResource() = default;
ADeviceResource::ADeviceResource(const ADeviceResource& o) : IBaseInterface(o) {}
ADeviceResource::~ADeviceResource() = default; // the GL object, if any, queues itself

bool ADeviceResource::HasGpuObject() const {
    std::lock_guard<std::mutex> g(m_gpuLock);
    return m_gpu != nullptr;
}

} // namespace Devices
} // namespace Vesk
