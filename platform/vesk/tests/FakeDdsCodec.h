#pragma once
// A stand-in for the application's DDS codec: it keeps the image description
// and bytes in a small file of its own format (not DDS), so that the layer's
// use of the codec can be tested without any DDS code here.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "Vesk/Device.h"

namespace vesktest {

class FakeDdsCodec : public Vesk::Devices::IDdsCodec {
public:
    FakeDdsCodec() { Vesk::Devices::Sys::DdsCodec(this); }
    ~FakeDdsCodec() override { Vesk::Devices::Sys::DdsCodec(nullptr); }
    FakeDdsCodec(const FakeDdsCodec&) = delete;
    FakeDdsCodec& operator=(const FakeDdsCodec&) = delete;

    bool Read(const std::wstring& path, Vesk::Devices::DdsImage* image,
              std::wstring* error) override {
        ++reads;
        std::ifstream in(Vesk::Objects::ToUtf8(path), std::ios::binary);
        uint32_t head[6] = {};
        if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != kMagic) {
            *error = L"not a fake DDS file";
            return false;
        }
        image->width = head[1];
        image->height = head[2];
        image->levels = head[3];
        image->faces = head[4];
        image->format = head[5];
        image->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (shortenNextRead && !image->data.empty()) {
            image->data.pop_back();
            shortenNextRead = false;
        }
        return true;
    }
    bool Write(const std::wstring& path, const Vesk::Devices::DdsImage& image,
               std::wstring* error) override {
        ++writes;
        last = image;
        std::ofstream out(Vesk::Objects::ToUtf8(path), std::ios::binary);
        const uint32_t head[6] = {kMagic,       image.width, image.height,
                                  image.levels, image.faces, image.format};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        out.write(reinterpret_cast<const char*>(image.data.data()),
                  std::streamsize(image.data.size()));
        if (!out) {
            *error = L"cannot write";
            return false;
        }
        return true;
    }

    int reads = 0, writes = 0;
    bool shortenNextRead = false;
    Vesk::Devices::DdsImage last;

private:
    static const uint32_t kMagic = 0x4B414646; // "FFAK"
};

} // namespace vesktest
