/*
 * Reads small XML texts into a tree of XmlElement nodes, lets callers walk and edit that tree, and
 * writes it back as text. Parse sends a text through the shared size and nesting check, drops a
 * byte-order mark, checks the characters and hands the rest to XmlParser, which builds the tree by
 * recursion. A cursor, m_current, says where the editing calls act: openElement and closeElement
 * move it, while addElement leaves it in place. Write and AppendEscaped are the counterpart of the
 * parser and escape what it would otherwise read back differently.
 */
#include "XmlDocument.h"

#include "svutf8/Utf8Engine.h"
#include "svxmlguard/XmlGuard.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace cflhub {

namespace {

// Bytes from 0x80 up pass one by one, so names may hold any multi-byte character. Whether those
// bytes form proper UTF-8 is left to IsXmlText, which has to run as well. The parameter is
// unsigned because a plain char may be negative and would miss the last comparison.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An empty name is refused, and the first character follows the stricter rule: "1st" fails on its
// digit, "a b" on the blank.
bool IsValidName(const std::string& name) {
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name) {
        if (!IsNameChar(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the text is well-formed UTF-8 without control characters XML does not allow.
bool IsXmlText(const char* p, const char* end) {
    while (p < end) {
        const char* start = p;
        const char32_t c = svutf8::NextUtf8(p, end);
        // The decoder reports malformed bytes as the replacement character, which a text may also
        // contain for real. The two are told apart by the bytes consumed: the genuine character is
        // exactly EF BF BD.
        if (c == svutf8::kReplacement &&
            !(p - start == 3 && std::memcmp(start, "\xEF\xBF\xBD", 3) == 0))
            return false;
        // This also refuses a zero byte, so accepted text is not cut short when it is read as a C
        // string.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

// Line feeds and tabs become references in attributes because attributeValue turns raw blanks into
// spaces. A carriage return is escaped in text too, since XML readers normalise a raw one to a
// line feed.
void AppendEscaped(std::string& out, const std::string& text, bool attribute) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
        }
    }
}

// The depth serves the indentation alone. An element keeps its text in one string, so the text is
// written ahead of the children wherever it stood among them: "a<b/>c" comes out as "ac<b/>".
void Write(std::string& out, const XmlElement& e, bool indent, int depth) {
    if (indent)
        out.append(static_cast<size_t>(depth) * 2, ' ');
    out += '<';
    out += e.name;
    for (const auto& a : e.attributes) {
        out += ' ';
        out += a.first;
        out += "=\"";
        AppendEscaped(out, a.second, true);
        out += '"';
    }
    if (e.text.empty() && e.children.empty()) {
        out += "/>";
    } else {
        out += '>';
        AppendEscaped(out, e.text, false);
        if (!e.children.empty()) {
            // The line break is added just where children follow. In an element with text alone it
            // would become part of that text on reading back, whereas element() drops blanks
            // around children.
            if (indent)
                out += '\n';
            for (const auto& child : e.children)
                Write(out, *child, indent, depth + 1);
            if (indent)
                out.append(static_cast<size_t>(depth) * 2, ' ');
        }
        out += "</";
        out += e.name;
        out += '>';
    }
    if (indent)
        out += '\n';
}

// A recursive-descent reader of the subset of XML the hub exchanges: elements, attributes,
// character data, the five predefined entities and character references, comments,
// processing instructions and CDATA sections. A document type declaration is refused, so no
// entity can be declared, and with it no external entity and no entity expansion.
class XmlParser {
public:
    // The text is not copied, so it has to outlive the parser. It needs no terminator, because the
    // end is checked before a byte is read.
    XmlParser(const char* text, size_t size) : m_p(text), m_end(text + size) {}

    bool parse(std::vector<std::unique_ptr<XmlElement>>& roots) {
        if (!skipMisc())
            return false;
        if (m_p == m_end || *m_p != '<')
            return fail("no root element");
        auto root = std::make_unique<XmlElement>();
        // The root counts as level 1, so 256 nested elements are read and the 257th is refused.
        if (!element(*root, 1))
            return false;
        roots.push_back(std::move(root));
        if (!skipMisc())
            return false;
        return m_p == m_end || fail("text after the root element");
    }

    const std::string& error() const { return m_error; }

private:
    // Keeps the first reason given and returns false, so that a caller can fail and leave in one
    // statement.
    bool fail(const char* why) {
        if (m_error.empty())
            m_error = why;
        return false;
    }

    // Comparing the remaining length first keeps memcmp inside the text; near the end the answer
    // is simply false.
    bool startsWith(const char* s) const {
        const size_t n = std::strlen(s);
        return static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, s, n) == 0;
    }

    void skipSpace() {
        while (m_p < m_end && IsSpace(*m_p))
            ++m_p;
    }

    // Leaves m_p just behind the terminator. The CDATA branch in element() counts back from there
    // to find where its content ends.
    bool skipPast(const char* terminator) {
        const size_t n = std::strlen(terminator);
        for (; m_p + n <= m_end; ++m_p) {
            if (std::memcmp(m_p, terminator, n) == 0) {
                m_p += n;
                return true;
            }
        }
        return fail("unterminated markup");
    }

    // Blanks, comments and processing instructions (the XML declaration among them) outside
    // the root element.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            // The comment test has to come before the one for "<!", which would match a comment as
            // well and refuse it.
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("<!")) {
                return fail("document type declarations are not read");
            } else {
                return true;
            }
        }
    }

    bool name(std::string& out) {
        const char* start = m_p;
        if (m_p == m_end || !IsNameStart(static_cast<unsigned char>(*m_p)))
            return fail("a name was expected");
        while (m_p < m_end && IsNameChar(static_cast<unsigned char>(*m_p)))
            ++m_p;
        out.assign(start, m_p);
        return true;
    }

    // An entity or character reference after '&'.
    bool reference(std::string& out) {
        // On entry m_p stands just behind the '&'. The search gives up after 12 characters, so a
        // stray '&' does not pair with a semicolon far away; in "a & b</R>" no semicolon turns up
        // and the text is refused.
        const char* semicolon = m_p;
        while (semicolon < m_end && *semicolon != ';' && semicolon - m_p < 12)
            ++semicolon;
        if (semicolon == m_end || *semicolon != ';')
            return fail("unterminated reference");
        const std::string ref(m_p, semicolon);
        m_p = semicolon + 1;
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            // For "#x263A" the digits start at offset 2 and are read in base 16, giving the bytes
            // E2 98 BA; for "#65" they start at offset 1 and give "A".
            const bool hex = ref[1] == 'x';
            const char* first = ref.data() + (hex ? 2 : 1);
            const char* last = ref.data() + ref.size();
            unsigned long code = 0;
            const auto r = std::from_chars(first, last, code, hex ? 16 : 10);
            // IsXmlText saw the reference as plain ASCII and not the character it stands for, so
            // the same limits are applied here again. The test of r.ptr refuses trailing
            // characters, r.ec a number too large for the type, and the first comparison a bare
            // "#x".
            if (first == last || r.ec != std::errc() || r.ptr != last || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF) ||
                (code < 0x20 && code != '\t' && code != '\n' && code != '\r'))
                return fail("invalid character reference");
            char bytes[4];
            out.append(bytes, static_cast<size_t>(svutf8::Encode(char32_t(code), bytes)));
        } else {
            return fail("entities other than the predefined ones are not read");
        }
        return true;
    }

    bool attributeValue(std::string& out) {
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return fail("an attribute value was expected");
        // The opening quote is remembered, so the other kind of quote may stand inside the value.
        const char quote = *m_p++;
        while (m_p < m_end && *m_p != quote) {
            if (*m_p == '<')
                return fail("'<' in an attribute value");
            // What a reference yields is appended as it is, past the blank handling below. That is
            // how a line feed written as "&#10;" survives a round trip.
            if (*m_p == '&') {
                ++m_p;
                if (!reference(out))
                    return false;
            } else {
                // Blanks in attribute values read as spaces, as XML normalises them.
                out += IsSpace(*m_p) ? ' ' : *m_p;
                ++m_p;
            }
        }
        if (m_p == m_end)
            return fail("unterminated attribute value");
        ++m_p;
        return true;
    }

    // Expects m_p on the '<' of the start tag and leaves it behind the element. On failure e may
    // be half filled; the callers then discard it. The depth is checked before anything is read,
    // which bounds the recursion.
    bool element(XmlElement& e, int depth) {
        if (depth > XmlDocument::kMaxDepth)
            return fail("elements nested too deep");
        ++m_p; // '<'
        if (!name(e.name))
            return false;
        for (;;) {
            // Remembered to tell whether a blank was skipped: in a="1"b="2" the position has not
            // moved when b is reached, and the tag is refused.
            const char* before = m_p;
            skipSpace();
            if (m_p == m_end)
                return fail("unterminated start tag");
            if (*m_p == '/') {
                if (!startsWith("/>"))
                    return fail("'>' expected");
                m_p += 2;
                return true;
            }
            if (*m_p == '>') {
                ++m_p;
                break;
            }
            if (before == m_p)
                return fail("blank expected before an attribute");
            std::string attrName, value;
            if (!name(attrName))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != '=')
                return fail("'=' expected");
            ++m_p;
            skipSpace();
            if (!attributeValue(value))
                return false;
            // The search has to come before the insertion, which moves attrName away.
            for (const auto& a : e.attributes) {
                if (a.first == attrName)
                    return fail("attribute given twice");
            }
            e.attributes.emplace_back(std::move(attrName), std::move(value));
        }
        // Content up to the end tag.
        for (;;) {
            if (m_p == m_end)
                return fail("unterminated element");
            if (startsWith("</")) {
                m_p += 2;
                std::string endName;
                if (!name(endName))
                    return false;
                // In "<R><S></R>" the element still open is S, so the end tag of R fails here.
                if (endName != e.name)
                    return fail("end tag does not match");
                skipSpace();
                if (m_p == m_end || *m_p != '>')
                    return fail("'>' expected");
                ++m_p;
                break;
            }
            // The order of these tests matters: comments and CDATA sections also begin with "<!",
            // and a child element is assumed once the other forms starting with '<' are ruled out.
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<![CDATA[")) {
                m_p += 9;
                const char* start = m_p;
                if (!skipPast("]]>"))
                    return false;
                // By now m_p is behind "]]>", so the content ends three bytes earlier. It is
                // appended raw: references inside a CDATA section stay as written.
                e.text.append(start, m_p - 3);
            } else if (startsWith("<!")) {
                return fail("document type declarations are not read");
            } else if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (*m_p == '<') {
                auto child = std::make_unique<XmlElement>();
                // The pointer to e stays valid because elements are held through unique_ptr: when
                // a children vector grows, the pointers move and the elements do not.
                child->parent = &e;
                if (!element(*child, depth + 1))
                    return false;
                e.children.push_back(std::move(child));
            } else if (*m_p == '&') {
                ++m_p;
                if (!reference(e.text))
                    return false;
            } else {
                e.text += *m_p++;
            }
        }
        // Blanks that only lay out child elements are no text.
        if (!e.children.empty()) {
            bool blank = true;
            for (char c : e.text)
                blank = blank && IsSpace(c);
            if (blank)
                e.text.clear();
        }
        return true;
    }

    // The next unread byte; it moves forward up to m_end and is shared by all the reading methods.
    const char* m_p;
    const char* m_end;
    std::string m_error;
};

} // namespace

// Writes to error, which may be null, on refusal only.
std::unique_ptr<XmlDocument> XmlDocument::Parse(const char* text, size_t size, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::unique_ptr<XmlDocument> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!text)
        return refuse("no text");
    // The size and nesting check every XML document of the program passes, with the hub's
    // limits; the parser below still bounds its own recursion by the same depth.
    orv::XmlGuardLimits limits;
    limits.maxBytes = kMaxTextSize;
    limits.maxDepth = kMaxDepth;
    // An empty result means that the text passed; otherwise it is the reason.
    const std::string refusal = orv::XmlGuard::Check(text, size, "hub document", limits);
    if (!refusal.empty())
        return refuse(refusal);
    // A byte-order mark is allowed before the declaration.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        // The parser expects blanks or '<' at the start and would stop at the mark.
        text += 3;
        size -= 3;
    }
    // Has to precede the parser, which takes any byte from 0x80 up as part of a name without
    // decoding it.
    if (!IsXmlText(text, text + size))
        return refuse("not UTF-8 text");
    auto document = std::make_unique<XmlDocument>();
    XmlParser parser(text, size);
    if (!parser.parse(document->m_roots))
        return refuse(parser.error());
    return document;
}

// Appends the element as the last child of the current one, or as the root at document level,
// where a second one is refused. The cursor stays put, so calls in a row make siblings;
// openElement enters the new element.
bool XmlDocument::addElement(const std::string& name) {
    if (!IsValidName(name) || !IsXmlText(name.data(), name.data() + name.size()))
        return false;
    if (!m_current && !m_roots.empty())
        return false;
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    element->parent = m_current;
    (m_current ? m_current->children : m_roots).push_back(std::move(element));
    return true;
}

// The index counts from zero among the matching children only, and a null name matches any. With
// children Item, Other, Item, the call for "Item" and 1 passes the first Item, skips Other and
// opens the third child. On failure the cursor stays where it was.
bool XmlDocument::openElement(const char* name, int index) {
    if (index < 0)
        return false;
    for (const auto& child : level()) {
        if (name && child->name != name)
            continue;
        if (index-- == 0) {
            m_current = child.get();
            return true;
        }
    }
    return false;
}

bool XmlDocument::closeElement() {
    if (!m_current)
        return false;
    // The parent of the root is null, so closing the root returns to document level.
    m_current = m_current->parent;
    return true;
}

// Counts direct children of the current element, not deeper ones.
int XmlDocument::countElements(const char* name) const {
    int n = 0;
    for (const auto& child : level())
        n += !name || child->name == name;
    return n;
}

// Everything is checked before anything changes. A known name keeps its place and gets the new
// value; a new one goes to the end.
bool XmlDocument::setAttribute(const std::string& name, const std::string& value) {
    if (!m_current || !IsValidName(name) || !IsXmlText(name.data(), name.data() + name.size()) ||
        !IsXmlText(value.data(), value.data() + value.size()))
        return false;
    for (auto& a : m_current->attributes) {
        if (a.first == name) {
            a.second = value;
            return true;
        }
    }
    m_current->attributes.emplace_back(name, value);
    return true;
}

// Null means no open element or no such attribute, while an empty value gives a pointer to an
// empty string. The pointer leads into the tree, and adding an attribute to the element may
// invalidate it.
const std::string* XmlDocument::attribute(const std::string& name) const {
    if (!m_current)
        return nullptr;
    for (const auto& a : m_current->attributes) {
        if (a.first == name)
            return &a.second;
    }
    return nullptr;
}

bool XmlDocument::setText(const std::string& text) {
    if (!m_current || !IsXmlText(text.data(), text.data() + text.size()))
        return false;
    m_current->text = text;
    return true;
}

// Writes the whole document wherever the cursor stands, without an XML declaration; a document
// with no root gives an empty string.
std::string XmlDocument::toString(bool indent) const {
    std::string out;
    for (const auto& root : m_roots)
        Write(out, *root, indent, 0);
    return out;
}

std::string XmlDocument::FormatDouble(double value) {
    // to_chars is independent of the locale and gives the shortest text that reads back to the
    // same value.
    char text[64];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code needs no test.
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// Leaves *value untouched on failure. Blanks at both ends are ignored, so " 7.25 " reads as 7.25.
bool XmlDocument::ParseDouble(const std::string& text, double* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && IsSpace(*first))
        ++first;
    while (last > first && IsSpace(last[-1]))
        --last;
    // from_chars accepts no leading plus sign.
    if (first < last && *first == '+')
        ++first;
    double parsed = 0;
    const auto r = std::from_chars(first, last, parsed);
    // The whole text has to be used up: in "2,5" reading stops at the comma and the text is
    // refused. Text that is empty or blank fails the first test.
    if (first == last || r.ec != std::errc() || r.ptr != last)
        return false;
    *value = parsed;
    return true;
}

} // namespace cflhub
