#include "svvisual/ObjectInfoManager.h"

#include <iostream>
#include <vector>

#include "svmeshbase/TriangleMesh.h"

namespace orv {

namespace {
std::uint32_t s_idVertexFieldType = Vesk::Devices::eColor32;
std::uint32_t s_idVertexFieldUsage = Vesk::Devices::eUsageObjectID;
int s_idVertexFieldUsageIndex = 7;
} // namespace

std::uint32_t ObjectInfoManager::LocalID2ColorCode(std::uint32_t id, std::uint32_t size) {
    if (id == TriangleMesh::UndefLocalID || size == 0)
        return 0;
    const std::uint32_t v = id + 1, x = v % size, y = v / size;
    return (y & 0xFF) | ((x >> 8) & 0xFF) << 8 | (x & 0xFF) << 16 | ((y >> 8) & 0xFF) << 24;
}

std::uint32_t ObjectInfoManager::ColorCode2LocalID(std::uint32_t c, std::uint32_t size) {
    if (c == 0)
        return TriangleMesh::UndefLocalID;
    const std::uint32_t y = ((c >> 24) << 8) | (c & 0xFF);
    const std::uint32_t x = (((c >> 8) & 0xFF) << 8) | ((c >> 16) & 0xFF);
    return y * size + x - 1;
}

void ObjectInfoManager::SetIDVertexField(std::uint32_t type, std::uint32_t usage, int index) {
    s_idVertexFieldType = type;
    s_idVertexFieldUsage = usage;
    s_idVertexFieldUsageIndex = index;
}

std::uint32_t ObjectInfoManager::GetIDVertexFieldType() {
    return s_idVertexFieldType;
}

std::uint32_t ObjectInfoManager::GetIDVertexFieldUsage() {
    return s_idVertexFieldUsage;
}

unsigned ObjectInfoManager::AddVertexIDField(Vesk::Devices::VertexFormat& format) {
    const unsigned stride = format.Stride();
    std::vector<bool> used(stride, false);
    for (unsigned i = 0; i < format.FieldCount(); ++i) {
        const Vesk::Devices::VertexField& f = format.Field(i);
        for (unsigned w = f.offset; w < f.offset + f.SizeInBytes() / 4 && w < stride; ++w)
            used[w] = true;
    }
    unsigned offset = stride;
    for (unsigned w = stride; w-- > 0;)
        if (!used[w]) {
            offset = w;
            break;
        }
    format.AddField(s_idVertexFieldType, s_idVertexFieldUsage,
                    std::uint32_t(s_idVertexFieldUsageIndex), 0, 0, offset);
    return offset;
}

void ObjectInfoManager::SetIDColors(Vesk::Devices::AVertexBuffer* buffer,
                                    const DynamicBuffer<unsigned int>& ids, std::uint32_t tableSize,
                                    bool) {
    if (!buffer)
        return;
    const Vesk::Devices::AVertexFormat& format = buffer->Format();
    int field = -1;
    for (unsigned i = 0; i < format.FieldCount() && field < 0; ++i)
        if (format.Field(i).type == s_idVertexFieldType &&
            format.Field(i).usage == s_idVertexFieldUsage)
            field = int(i);
    if (field < 0) {
        std::wcerr << L"warning: field >= 0 VertexBuffer has no ID field. Shape cannot be "
                      L"registered for highlighting.\n\tFile: ObjectInfoManager.cpp\n\tLine: "
                   << __LINE__ << L"\n";
        return;
    }
    const unsigned offset = format.Field(unsigned(field)).offset, stride = buffer->Stride();
    auto* words = static_cast<std::uint32_t*>(buffer->Lock(Vesk::Devices::eMapWrite, 0, 0, 16));
    if (!words)
        return;
    const unsigned n = std::min<unsigned>(buffer->VertexCount(), ids.size());
    std::uint32_t code = 0;
    for (unsigned j = 0; j < n; ++j) {
        if (j == 0 || ids[j] != ids[j - 1])
            code = LocalID2ColorCode(ids[j], tableSize);
        words[std::size_t(j) * stride + offset] = code;
    }
    buffer->Unlock();
}

} // namespace orv
