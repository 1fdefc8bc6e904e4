#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

// One open hidraw node of the kernel's HID layer, with the identity of the device behind it.
// Each read hands out one input report; a write sends one output report.
class HidRawNode {
public:
    static constexpr std::uint16_t kSpaceMouseVendor = 1133;

    ~HidRawNode();
    HidRawNode(const HidRawNode&) = delete;
    HidRawNode& operator=(const HidRawNode&) = delete;

    // Where nodes are looked for: the hidraw class folder of sysfs and the folder of the device
    // nodes. Empty names put back "/sys/class/hidraw" and "/dev".
    static void SetFolders(const std::string& classFolder, const std::string& nodeFolder);

    // Every node of a six-axis 3D mouse (vendor 1133, a top-level collection of usage page 1,
    // usage 8), opened for reading and writing without blocking. A node that cannot be opened
    // counts as no device and is logged at WARN with its path.
    static std::vector<std::unique_ptr<HidRawNode>> OpenSpaceMice();

    // Whether a report descriptor declares a top-level application collection of the usage.
    static bool DescribesUsage(const std::vector<std::uint8_t>& descriptor, unsigned usagePage,
                               unsigned usage);

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    std::uint16_t vendor() const { return m_vendor; }
    std::uint16_t product() const { return m_product; }

    // The next report: its size, 0 when none is waiting, -1 (errno kept) when the node failed.
    long Read(std::uint8_t* buffer, std::size_t capacity);
    // Whether the whole report was written.
    bool Write(const std::uint8_t* report, std::size_t size);

private:
    HidRawNode(int fd, std::string path);

    int m_fd;
    std::string m_path;
    std::uint16_t m_vendor = 0;
    std::uint16_t m_product = 0;
};

} // namespace orv
