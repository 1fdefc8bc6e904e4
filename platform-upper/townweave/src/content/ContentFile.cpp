/*
 * Converts one content between memory and its XML form. Read walks the elements with a depth
 * counter: the root decides the class through Content::Create, and its children fill the
 * properties. Errors from the parser and from the checks here meet in the reader's error text,
 * which is looked at once after the loop. Write produces the same layout, so the two must change
 * together.
 */
#include "ContentFile.h"

#include "XmlElementReader.h"
#include "styles/CatalogueFile.h"
#include "svcore/text/Utf8.h"
#include "townweave/content/ContentTypes.h"

namespace orv {

using namespace Townweave::XmlFile;

std::unique_ptr<Content> ContentFile::Read(const std::wstring& path, const std::wstring& id,
                                           std::wstring& error) {
    std::string bytes;
    if (!Townweave::APIStyles::CatalogueFile::ReadBytes(path, bytes, error))
        return nullptr;
    XmlElementReader reader(bytes, path);
    std::unique_ptr<Content> result;
    int depth = 0;
    bool rootSeen = false;
    while (reader.next()) {
        if (!reader.isStart()) {
            --depth;
            continue;
        }
        // An element closed in its own tag brings no end event, so it must not raise the depth;
        // otherwise the next property would seem to be nested in it.
        const bool empty = reader.isEmptyElement();
        if (depth == 0) {
            if (rootSeen || !reader.named("content")) {
                reader.fail(L"the document is no content");
                break;
            }
            rootSeen = true;
            std::wstring typeText, name;
            if (!CheckVersion(reader) || !RequireAttribute(reader, "type", typeText) ||
                !RequireAttribute(reader, "name", name))
                break;
            // At most two digits are accepted, so std::stoi cannot throw: "7" gives 7, while
            // "123", "-1" or an empty text leaves -1 for Create to judge.
            int type = -1;
            if (typeText.size() <= 2 && !typeText.empty() &&
                typeText.find_first_not_of(L"0123456789") == std::wstring::npos)
                type = std::stoi(typeText);
            result = Content::Create(type, id, name);
            if (!result) {
                reader.fail(L"unknown content type " + typeText);
                break;
            }
            // These attributes are optional: when one is missing, the field keeps what the
            // constructor gave it.
            if (auto* material = dynamic_cast<Material*>(result.get()))
                reader.attribute("colorOrTexture", material->colorOrTexture);
            if (auto* model = dynamic_cast<InstancedModel*>(result.get()))
                reader.attribute("modelFile", model->modelFile);
        } else if (depth == 1 && reader.named("property")) {
            std::wstring key, value;
            if (!RequireAttribute(reader, "key", key) || !RequireAttribute(reader, "value", value))
                break;
            // The root has been accepted at this depth, so result is set. A key that occurs twice
            // keeps its last value.
            result->properties[key] = value;
        } else {
            reader.fail(L"unexpected element <" + A2W_SLOW(reader.name()) + L">");
            break;
        }
        if (!empty)
            ++depth;
    }
    // Reading goes on to the end of the document, so malformed text after a good root also lands
    // here, and the partly filled content is dropped.
    if (!reader.error().empty()) {
        error = reader.error();
        return nullptr;
    }
    if (!rootSeen) {
        error = L"the document is no content";
        return nullptr;
    }
    return result;
}

std::string ContentFile::Write(const Content& content) {
    std::string out = kXmlHeader;
    out += "<content";
    AppendAttribute(out, "version", L"1");
    // Read accepts no more than two digits, so type numbers have to stay below 100.
    AppendAttribute(out, "type", std::to_wstring(static_cast<int>(content.type)));
    AppendAttribute(out, "name", content.name);
    if (const auto* material = dynamic_cast<const Material*>(&content))
        AppendAttribute(out, "colorOrTexture", material->colorOrTexture);
    if (const auto* model = dynamic_cast<const InstancedModel*>(&content))
        AppendAttribute(out, "modelFile", model->modelFile);
    // Without properties the root is closed in its own tag, which Read handles as an empty
    // element.
    if (content.properties.empty())
        return out + "/>\n";
    out += ">\n";
    for (const auto& entry : content.properties) {
        out += "  <property";
        AppendAttribute(out, "key", entry.first);
        AppendAttribute(out, "value", entry.second);
        out += "/>\n";
    }
    return out + "</content>\n";
}

} // namespace orv
