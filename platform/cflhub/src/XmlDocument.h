#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cflhub {

// One element of a hub document: name, attributes in the order they were set, its text and
// its child elements.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<std::unique_ptr<XmlElement>> children;
    XmlElement* parent = nullptr;
};

// A hub document: a tree of elements with a cursor on the current one (null at document
// level, where the root is the one child).
class XmlDocument {
public:
    // Longest text that Parse reads, and the deepest nesting it follows: the limits of the
    // size and nesting check (orv::XmlGuard) a text passes before it is parsed.
    static constexpr size_t kMaxTextSize = size_t(1) << 20;
    static constexpr int kMaxDepth = 256;

    // The document of a text, or null when the text is refused (see CflXml_parseDocument).
    static std::unique_ptr<XmlDocument> Parse(const char* text, size_t size, std::string* error);

    bool addElement(const std::string& name);
    bool openElement(const char* name, int index);
    bool closeElement();
    int countElements(const char* name) const;
    const XmlElement* current() const { return m_current; }
    XmlElement* current() { return m_current; }

    bool setAttribute(const std::string& name, const std::string& value);
    const std::string* attribute(const std::string& name) const;
    bool setText(const std::string& text);

    std::string toString(bool indent) const;

    static std::string FormatDouble(double value);
    static bool ParseDouble(const std::string& text, double* value);

private:
    const std::vector<std::unique_ptr<XmlElement>>& level() const {
        return m_current ? m_current->children : m_roots;
    }

    std::vector<std::unique_ptr<XmlElement>> m_roots;
    XmlElement* m_current = nullptr;
};

} // namespace cflhub
