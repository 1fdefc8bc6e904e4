// The storyboard reader over any bytes: a "Flythread.xml" of a model folder from elsewhere.
#include <cstddef>
#include <cstdint>

#include <QBuffer>
#include <QByteArray>

#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/OrvFlythreadXmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Orbitra::Storyboard storyboard;
    orv::OrvFlythreadXmlParser parser(nullptr);
    parser.Read(&buffer, &storyboard);
    return 0;
}
