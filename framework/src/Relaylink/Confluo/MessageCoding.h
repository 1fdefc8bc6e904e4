#pragma once

// What every message kind shares: the walk over a hub document through element scopes, the
// trace scopes and lines, and the two directions of a kind's field description. A kind
// describes its fields once, in a routine templated on the coder, which the Encoder runs to
// write them and the Decoder to read them, so that the two directions cannot drift apart.

#include "svframework/Relaylink/Confluo/RelaylinkTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Confluo {
namespace coding {

// How one kind appears in a document and in the trace.
struct Kind {
    const char* root;
    const char* version;
    const char* category; // the trace category; null: the kind traces nothing
    bool tracesMissingRoot;
    const char* encodeScope;
    const char* decodeScope;
    const char* transcodeScope;
};

// The trace service's handle of a category; 0 (never enabled) for null.
int TraceLevel(const char* category);
bool Tracing(int level);
// Prints the text under the category when it is enabled.
void TraceLine(int level, const std::string& text);

// A trace scope entered only when its category is enabled, left on every path.
class TraceScope {
public:
    TraceScope(int level, const char* function);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    int m_scope = 0;
};

// Opens an element (the index-th child of the current element among those named `name`, or
// among all for null) and closes it again on every path, only when the open succeeded.
class ElementScope {
public:
    ElementScope(int document, const char* name, int index);
    ~ElementScope();
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;
    bool opened() const { return m_opened; }

private:
    int m_document;
    bool m_opened;
};

// Writes fields at the cursor.
class Encoder {
public:
    Encoder(int document, int level) : m_document(document), m_level(level) {}

    void attribute(const char* name, const char* value);
    void attribute(const char* name, const std::string& value);
    void attribute(const char* name, TargetScene value);
    void attribute(const char* name, ObjectAction value);
    void attribute(const char* name, AspectsToUpdate value);
    void attribute(const char* name, ShapeType value);
    void attribute(const char* name, UpVectorType value);
    void number(const char* name, double value);
    // The text content of the current element.
    void text(const std::string& value);

    // A container element with one `item` element per entry, which `each` (coder, entry)
    // fills while it is current.
    template <class T, class Each>
    void list(const char* container, const char* item, const std::vector<T>& entries, Each&& each) {
        addElement(container);
        ElementScope scope(m_document, container, 0);
        if (!scope.opened())
            return;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            addElement(item);
            ElementScope entry(m_document, nullptr, static_cast<int>(i));
            if (entry.opened())
                each(*this, entries[i]);
        }
    }

    // A child element, which `inside` (coder) fills while it is current.
    template <class Inside> void child(const char* name, Inside&& inside) {
        addElement(name);
        ElementScope scope(m_document, nullptr, 0);
        if (scope.opened())
            inside(*this);
    }

    int level() const { return m_level; }

private:
    void addElement(const char* name);

    int m_document;
    int m_level;
};

// Reads fields at the cursor: a missing text reads as the empty text, a missing enumeration
// as its default, a missing number as 0.0.
class Decoder {
public:
    Decoder(int document, int level) : m_document(document), m_level(level) {}

    void attribute(const char* name, std::string& value);
    void attribute(const char* name, TargetScene& value);
    void attribute(const char* name, ObjectAction& value);
    void attribute(const char* name, AspectsToUpdate& value);
    void attribute(const char* name, ShapeType& value);
    void attribute(const char* name, UpVectorType& value);
    void number(const char* name, double& value);
    void text(std::string& value);

    // Without a `container` child the entries stay as they are. Otherwise they become one per
    // child of the first container, whatever the children's names, each read by `each`.
    template <class T, class Each>
    void list(const char* container, const char* /*item*/, std::vector<T>& entries, Each&& each) {
        if (count(container) < 1)
            return;
        ElementScope scope(m_document, container, 0);
        if (!scope.opened())
            return;
        const int n = count(nullptr);
        entries.resize(n > 0 ? static_cast<std::size_t>(n) : 0u);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ElementScope entry(m_document, nullptr, static_cast<int>(i));
            if (entry.opened())
                each(*this, entries[i]);
        }
    }

    // The first child, whatever its name; without one, `inside` reads the current element.
    template <class Inside> void child(const char* /*name*/, Inside&& inside) {
        ElementScope scope(m_document, nullptr, 0);
        inside(*this);
    }

    int level() const { return m_level; }

private:
    int count(const char* name) const;

    int m_document;
    int m_level;
};

// Writes the root element of the kind with its version, and the fields (coder) inside it.
template <class Fields> void Encode(const Kind& kind, int document, Fields&& fields) {
    const int level = TraceLevel(kind.category);
    TraceScope operation(level, kind.encodeScope);
    TraceScope transcode(level, kind.transcodeScope);
    Encoder encoder(document, level);
    encoder.child(kind.root, [&](Encoder& root) {
        root.attribute("Version", kind.version);
        fields(root);
    });
}

// Whether the current element's version is the kind's; traces the refusal.
bool HasVersion(const Kind& kind, int document, int level);
// The number of the kind's root elements at document level.
int CountRoots(const Kind& kind, int document);
// Whether the document's first element has the kind's name and then its version.
bool Matches(const Kind& kind, int document);

// Reads the fields (decoder, gives the result) of the kind's root, when the document holds it
// with the kind's version.
template <class Fields> bool Decode(const Kind& kind, int document, Fields&& fields) {
    const int level = TraceLevel(kind.category);
    TraceScope operation(level, kind.decodeScope);
    TraceScope transcode(level, kind.transcodeScope);
    Decoder decoder(document, level);
    if (CountRoots(kind, document) < 1) {
        if (kind.tracesMissingRoot)
            TraceLine(level, "Error accessing root element.\n");
        return false;
    }
    ElementScope root(document, nullptr, 0);
    if (!root.opened() || !HasVersion(kind, document, level))
        return false;
    return fields(decoder);
}

} // namespace coding
} // namespace Confluo
