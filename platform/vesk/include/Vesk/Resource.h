#pragma once
// Base of buffers and textures: a CPU copy that is authoritative, and a GL
// object made lazily by the thread that holds the device's GL lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

class AVirtualDevice;
namespace detail {
struct GpuObject;
}

// Lets targets and queries outlive their device safely: the device clears
// the link when it goes.
struct DeviceLink {
    std::atomic<AVirtualDevice*> device{nullptr};
};

class VESK_EXPORT ADeviceResource : public Objects::IBaseInterface {
public:
    ADeviceResource();
    ADeviceResource(const ADeviceResource& o);
    ADeviceResource& operator=(const ADeviceResource&) = delete;
    // Never calls GL: a GL object still alive is handed to its device's release
    // queue and deleted by the thread that next holds the GL lock.
    ~ADeviceResource() override;
    // Changes with every change of the CPU copy.
    uint64_t ContentVersion() const { return m_version.load(); }
    bool HasGpuObject() const;

protected:
    void MarkDirty() { m_version.fetch_add(1); }
    mutable std::mutex m_dataLock; // guards the CPU copy; held from Map to Unmap

private:
    friend class AVirtualDevice;
    std::atomic<uint64_t> m_version{1};
    // The GL object last made up to date: device (low 16 bits of its serial),
    // name (24 bits) and content version (low 24 bits); draws read it without
    // taking the lock.
    std::atomic<uint64_t> m_realized{0};
    mutable std::mutex m_gpuLock;
    std::shared_ptr<detail::GpuObject> m_gpu;
};

} // namespace Devices
} // namespace Vesk
