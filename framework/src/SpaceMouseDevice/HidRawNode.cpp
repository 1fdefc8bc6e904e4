/*
 * Finds space mice among the kernel's hidraw nodes and reads and writes their raw reports.
 * OpenSpaceMice walks the class folder, opens each node, checks the vendor and then parses the
 * report descriptor for the multi-axis controller usage. What the device itself does not answer is
 * taken from its sysfs record. Each node it returns owns its file descriptor and is read without
 * blocking. The two folders searched are shared, locked state that SetFolders can redirect before
 * a search.
 */
#include "HidRawNode.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

const char* const kHidRawClassFolder = "/sys/class/hidraw";
const char* const kHidRawNodeFolder = "/dev";
constexpr unsigned kGenericDesktopPage = 1;
constexpr unsigned kMultiAxisControllerUsage = 8;
// The kernel's own bound on a report descriptor.
constexpr std::size_t kMaxDescriptor = HID_MAX_DESCRIPTOR_SIZE;

// The mutex covers both names, so a search never sees the class folder of one SetFolders call with
// the node folder of another.
struct HidRawFolders {
    std::mutex mutex;
    std::string classFolder = kHidRawClassFolder;
    std::string nodeFolder = kHidRawNodeFolder;
};

HidRawFolders& HidRawFolderNames() {
    static HidRawFolders folders;
    return folders;
}

// A small file whole, or empty when it cannot be read; sysfs files are read at most `limit`
// bytes far.
std::vector<std::uint8_t> ReadSmallFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (!in)
        return bytes;
    // The buffer is made as large as the limit and then cut to what was really read, because the
    // size sysfs reports for a file need not be its content's. A longer file is cut off at the
    // limit.
    bytes.resize(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

// The device's bus, vendor and product from the "HID_ID=bbbb:vvvvvvvv:pppppppp" line of its
// sysfs record.
struct SysfsHidId {
    // Tells a record that could not be read from one whose ids are zero.
    bool known = false;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

// Splits the value at its two colons and reads the last two parts as hexadecimal. For
// "0003:00001234:0000ABCD" the colons are at 4 and 13, which gives vendor 0x1234 and product
// 0xABCD. Without such a line, or with a malformed one, known stays false.
SysfsHidId ReadHidId(const std::string& deviceFolder) {
    const std::vector<std::uint8_t> bytes = ReadSmallFile(deviceFolder + "/uevent", 4096);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    SysfsHidId id;
    while (std::getline(lines, line)) {
        if (line.compare(0, 7, "HID_ID=") != 0)
            continue;
        const std::string value = line.substr(7);
        const std::size_t first = value.find(':');
        // When the first colon is missing, second becomes npos too, so one check covers both.
        const std::size_t second = first == std::string::npos ? first : value.find(':', first + 1);
        if (second == std::string::npos)
            return id;
        try {
            id.vendor = static_cast<std::uint16_t>(
                std::stoul(value.substr(first + 1, second - first - 1), nullptr, 16) & 0xFFFFu);
            id.product = static_cast<std::uint16_t>(
                std::stoul(value.substr(second + 1), nullptr, 16) & 0xFFFFu);
            id.known = true;
        } catch (const std::exception&) {
            // The vendor may already be set when the product fails to parse; the reset keeps a
            // half-read id from getting out.
            id = SysfsHidId();
        }
        return id;
    }
    return id;
}

// Uses the error_code forms of the directory calls, so a missing class folder gives an empty list
// and no exception.
std::vector<std::string> NodeNames(const std::string& classFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(classFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, 6, "hidraw") == 0)
            names.push_back(name);
    }
    // hidraw2 before hidraw10: the order the kernel numbered them in.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

} // namespace

// Takes over the descriptor, which the destructor closes.
HidRawNode::HidRawNode(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

HidRawNode::~HidRawNode() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// An empty name brings back the system's folder. The change counts for the next search; nodes
// already open are not affected.
void HidRawNode::SetFolders(const std::string& classFolder, const std::string& nodeFolder) {
    HidRawFolders& folders = HidRawFolderNames();
    std::lock_guard<std::mutex> lock(folders.mutex);
    folders.classFolder = classFolder.empty() ? kHidRawClassFolder : classFolder;
    folders.nodeFolder = nodeFolder.empty() ? kHidRawNodeFolder : nodeFolder;
}

std::vector<std::unique_ptr<HidRawNode>> HidRawNode::OpenSpaceMice() {
    std::string classFolder;
    std::string nodeFolder;
    {
        // Copies the names and lets go of the lock, so that it is not held while devices are
        // opened and queried.
        HidRawFolders& folders = HidRawFolderNames();
        std::lock_guard<std::mutex> lock(folders.mutex);
        classFolder = folders.classFolder;
        nodeFolder = folders.nodeFolder;
    }
    std::vector<std::unique_ptr<HidRawNode>> found;
    for (const std::string& name : NodeNames(classFolder)) {
        const std::string path = nodeFolder + "/" + name;
        const std::string deviceFolder = classFolder + "/" + name + "/device";
        // Read relies on O_NONBLOCK to return when no report is waiting, and Write needs the node
        // open for writing too. O_CLOEXEC keeps the descriptor out of programs started later.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            // Saved at once: reading the sysfs record below may overwrite errno.
            const int error = errno;
            // Keyboards and other devices the user may not open are none of our business.
            const SysfsHidId id = ReadHidId(deviceFolder);
            // A device whose vendor cannot be told is reported as well, since it might be a space
            // mouse.
            if (!id.known || id.vendor == kSpaceMouseVendor)
                ORV_LOG_WARN("SpaceMouse: cannot open " << path << ": "
                                                        << std::generic_category().message(error));
            continue;
        }
        // From here the node owns the descriptor, so each continue below also closes it.
        std::unique_ptr<HidRawNode> node(new HidRawNode(fd, path));
        // A node that is no hidraw character device (a recorded stand-in) answers no HID
        // request; its sysfs record names the device then.
        hidraw_devinfo info{};
        if (::ioctl(fd, HIDIOCGRAWINFO, &info) == 0) {
            // The kernel's struct holds the ids as signed 16-bit numbers: 0xC001 arrives as
            // -16383, and the cast makes it 0xC001 again for the comparison.
            node->m_vendor = static_cast<std::uint16_t>(info.vendor);
            node->m_product = static_cast<std::uint16_t>(info.product);
        } else {
            const SysfsHidId id = ReadHidId(deviceFolder);
            if (!id.known)
                continue;
            node->m_vendor = id.vendor;
            node->m_product = id.product;
        }
        if (node->m_vendor != kSpaceMouseVendor)
            continue;
        std::vector<std::uint8_t> descriptor;
        int size = 0;
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 &&
            static_cast<std::size_t>(size) <= kMaxDescriptor) {
            hidraw_report_descriptor report{};
            // The request copies only as many bytes as the caller states here.
            report.size = static_cast<__u32>(size);
            if (::ioctl(fd, HIDIOCGRDESC, &report) == 0)
                descriptor.assign(report.value, report.value + size);
        } else {
            descriptor = ReadSmallFile(deviceFolder + "/report_descriptor", kMaxDescriptor);
        }
        // The vendor alone is not enough, as it may make other devices too. An empty descriptor
        // describes no usage, so such a node is dropped.
        if (DescribesUsage(descriptor, kGenericDesktopPage, kMultiAxisControllerUsage))
            found.push_back(std::move(node));
    }
    return found;
}

// Walks the descriptor's items and looks for an application collection at the top level with the
// wanted usage. The bytes 05 01 09 08 A1 01 set page 1, name usage 8 and open such a collection,
// giving 0x00010008, which matches page 1 and usage 8. A truncated item ends the walk with false.
bool HidRawNode::DescribesUsage(const std::vector<std::uint8_t>& descriptor, unsigned usagePage,
                                unsigned usage) {
    const std::uint32_t wanted = (std::uint32_t(usagePage) << 16) | (usage & 0xFFFFu);
    // Push and pop items save and restore the global state; the page is the only part of it this
    // search needs.
    std::vector<std::uint32_t> pageStack;
    std::uint32_t page = 0;
    // Usages of the coming main item: a 4-byte usage carries its own page.
    std::vector<std::pair<std::uint32_t, bool>> usages;
    int depth = 0;
    std::size_t i = 0;
    while (i < descriptor.size()) {
        const std::uint8_t prefix = descriptor[i++];
        if (prefix == 0xFE) { // long item: size, tag, data
            if (i + 2 > descriptor.size())
                break;
            // At this point i is at the size byte: 2 skips the size and the tag, the rest skips
            // the data. A jump past the end just ends the loop.
            i += 2 + descriptor[i];
            continue;
        }
        // The two low bits give the data size, with 3 standing for four bytes.
        const std::size_t size = (prefix & 3u) == 3u ? 4u : (prefix & 3u);
        if (i + size > descriptor.size())
            break;
        std::uint32_t value = 0;
        // Data is little-endian: 34 12 becomes 0x1234.
        for (std::size_t k = 0; k < size; ++k)
            value |= std::uint32_t(descriptor[i + k]) << (8 * k);
        i += size;
        const unsigned type = (prefix >> 2) & 3u;
        const unsigned tag = prefix >> 4;
        if (type == 1) { // global
            if (tag == 0)
                page = value & 0xFFFFu;
            else if (tag == 10)
                pageStack.push_back(page);
            else if (tag == 11 && !pageStack.empty()) {
                page = pageStack.back();
                pageStack.pop_back();
            }
        } else if (type == 2) { // local
            if (tag == 0)
                usages.emplace_back(value, size == 4);
        } else if (type == 0) { // main
            if (tag == 10) {    // collection
                // Only the outermost level counts, and value 1 marks an application collection.
                // The first usage names it. A short usage gets its page here and not where it was
                // read, so a page item placed between the two still applies.
                if (depth == 0 && value == 1 && !usages.empty()) {
                    const std::uint32_t first =
                        usages.front().second ? usages.front().first
                                              : (page << 16) | (usages.front().first & 0xFFFFu);
                    if (first == wanted)
                        return true;
                }
                ++depth;
            } else if (tag == 12 && depth > 0) { // end of collection
                --depth;
            }
            // Usages hold only up to the next main item, whatever its kind; kept longer, they
            // would be taken for the name of a later collection.
            usages.clear();
        }
    }
    return false;
}

// Returns the number of bytes read, 0 when no report is waiting, or -1 with errno set when the
// device fails or is gone. A call interrupted by a signal is repeated.
long HidRawNode::Read(std::uint8_t* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, capacity);
        if (n > 0)
            return static_cast<long>(n);
        if (n == 0) {
            // A hidraw node never ends; a closed one is gone.
            errno = ENODEV;
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

// True only when the whole report went out in one call. An interrupted call is repeated; any other
// error gives false, and so does a partial write, whose rest is not sent.
bool HidRawNode::Write(const std::uint8_t* report, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(m_fd, report, size);
        if (n >= 0)
            return static_cast<std::size_t>(n) == size;
        if (errno != EINTR)
            return false;
    }
}

} // namespace orv
