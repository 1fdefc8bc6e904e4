/*
 * Writes and reads message fields as attributes, texts and child elements of an XML document that
 * the hub library holds behind an integer handle. The calls act on the document's current element,
 * which ElementScope moves down and back up, so a coder's result depends on the scopes open around
 * it. Enumerations travel as names, and an unknown value or name falls back to a default instead
 * of failing the message. Root and version checks come before the fields. Trace calls run
 * alongside and depend on the level of the message's category.
 */
#include "MessageCoding.h"

#include "svframework/Relaylink/RelaylinkTrace.h"

#include "cflhub/CflTrace.h"
#include "cflhub/CflXml.h"

#include <cstring>

namespace Confluo {
namespace coding {

namespace {

// The texts of the enumerations in the order in which reading compares them.
const char* const kShapeNames[] = {"Point", "Segment",  "Disc",    "Rectangle", "Sphere",
                                   "Box",   "Cylinder", "Capsule", "Cone",      "Blob"};
// The position in either table is the enumeration's numeric value, for writing and reading alike,
// so entries can't be reordered without changing the enumeration too.
const char* const kUpVectorNames[] = {"y", "z"};

// The text of an attribute of the current element; empty when it is missing.
std::string AttributeText(int document, const char* name) {
    const char* value = nullptr;
    // The hub reports success as 0. A missing attribute and one with an empty text look the same
    // to callers.
    if (CflXml_getStringAttribute(document, name, &value) != 0 || !value)
        return std::string();
    return value;
}

template <std::size_t N> int IndexOf(const char* const (&names)[N], const std::string& text) {
    for (std::size_t i = 0; i < N; ++i) {
        // The comparison is exact, including case: "Sphere" gives 4, while "sphere" gives -1.
        if (text == names[i])
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int TraceLevel(const char* category) {
    return category ? orv::RelaylinkTrace::Register(category, __FILE__) : 0;
}

bool Tracing(int level) {
    // Level 0, which stands for no category, is refused before the trace service is asked.
    return level > 0 && CflTrace_isEnabled(level) != 0;
}

void TraceLine(int level, const std::string& text) {
    if (Tracing(level))
        CflTrace_print(level, __FILE__, __LINE__, text.c_str());
}

TraceScope::TraceScope(int level, const char* function) {
    if (Tracing(level))
        m_scope = CflTrace_entering(level, function, __FILE__, __LINE__);
}

TraceScope::~TraceScope() {
    CflTrace_exiting(m_scope);
}

ElementScope::ElementScope(int document, const char* name, int index)
    : m_document(document), m_opened(CflXml_openElement(document, name, index) == 0) {}

ElementScope::~ElementScope() {
    // After a failed open the current element is still the parent; closing it would move an outer
    // scope's position.
    if (m_opened)
        CflXml_closeElement(m_document);
}

void Encoder::attribute(const char* name, const char* value) {
    CflXml_setStringAttribute(m_document, name, value ? value : "");
}

void Encoder::attribute(const char* name, const std::string& value) {
    CflXml_setStringAttribute(m_document, name, value.c_str());
}

void Encoder::attribute(const char* name, TargetScene value) {
    // Anything but Current is written as "New", which is also what reading falls back to.
    attribute(name, value == TargetScene::Current ? "Current" : "New");
}

void Encoder::attribute(const char* name, ObjectAction value) {
    attribute(name, value == ObjectAction::Update ? "Update" : "Add");
}

void Encoder::attribute(const char* name, AspectsToUpdate value) {
    const char* text = "Meshes";
    if (value == AspectsToUpdate::Textures)
        text = "Textures";
    else if (value == AspectsToUpdate::MeshesAndTextures)
        text = "MeshesAndTextures";
    attribute(name, text);
}

void Encoder::attribute(const char* name, ShapeType value) {
    const int n = static_cast<int>(value);
    // Checked before the table is indexed. There are ten names, so a value of 10 is traced and
    // written as "Point", and the message still gets a name that can be read back.
    if (n < 0 || n >= static_cast<int>(sizeof(kShapeNames) / sizeof(kShapeNames[0]))) {
        TraceLine(m_level, "Unknown shape type: " + std::to_string(n) + "\n");
        attribute(name, kShapeNames[0]);
        return;
    }
    attribute(name, kShapeNames[n]);
}

void Encoder::attribute(const char* name, UpVectorType value) {
    const int n = static_cast<int>(value);
    // The same guard as for shapes; a value outside 0 and 1 is written as "y".
    if (n < 0 || n >= static_cast<int>(sizeof(kUpVectorNames) / sizeof(kUpVectorNames[0]))) {
        TraceLine(m_level, "Unknown up vector type: " + std::to_string(n) + "\n");
        attribute(name, kUpVectorNames[0]);
        return;
    }
    attribute(name, kUpVectorNames[n]);
}

void Encoder::number(const char* name, double value) {
    CflXml_setDoubleAttribute(m_document, name, value);
}

void Encoder::text(const std::string& value) {
    CflXml_setText(m_document, value.c_str());
}

void Encoder::addElement(const char* name) {
    CflXml_addElement(m_document, name);
}

void Decoder::attribute(const char* name, std::string& value) {
    value = AttributeText(m_document, name);
}

void Decoder::attribute(const char* name, TargetScene& value) {
    const std::string text = AttributeText(m_document, name);
    value = text == "Current" ? TargetScene::Current : TargetScene::New;
}

void Decoder::attribute(const char* name, ObjectAction& value) {
    // Only the exact text "Add" adds; a missing or unknown text reads as Update.
    value = AttributeText(m_document, name) == "Add" ? ObjectAction::Add : ObjectAction::Update;
}

void Decoder::attribute(const char* name, AspectsToUpdate& value) {
    const std::string text = AttributeText(m_document, name);
    if (text == "Textures")
        value = AspectsToUpdate::Textures;
    else if (text == "MeshesAndTextures")
        value = AspectsToUpdate::MeshesAndTextures;
    else
        value = AspectsToUpdate::Meshes;
}

void Decoder::attribute(const char* name, ShapeType& value) {
    const std::string text = AttributeText(m_document, name);
    const int index = IndexOf(kShapeNames, text);
    // A missing attribute arrives as an empty text, so it is traced like an unknown name and reads
    // as the first shape.
    if (index < 0)
        TraceLine(m_level, "Unknown shape name: " + text + "\n");
    value = static_cast<ShapeType>(index < 0 ? 0 : index);
}

void Decoder::attribute(const char* name, UpVectorType& value) {
    const std::string text = AttributeText(m_document, name);
    const int index = IndexOf(kUpVectorNames, text);
    if (index < 0)
        TraceLine(m_level, "Unknown up vector name: " + text + "\n");
    // Falls back to index 0, "y", for a missing or unknown name.
    value = static_cast<UpVectorType>(index < 0 ? 0 : index);
}

void Decoder::number(const char* name, double& value) {
    // Read into a local first, so a failed read gives 0.0 whatever the hub may have left there.
    double read = 0.0;
    value = CflXml_getDoubleAttribute(m_document, name, &read) == 0 ? read : 0.0;
}

void Decoder::text(std::string& value) {
    const char* text = nullptr;
    // The condition covers both the return code and the pointer, so null never reaches the string.
    value = CflXml_getText(m_document, &text) == 0 && text ? text : "";
}

int Decoder::count(const char* name) const {
    // list() passes null here to count children of any name, and it treats a negative answer as
    // none.
    return CflXml_getNbElements(m_document, name);
}

bool HasVersion(const Kind& kind, int document, int level) {
    const std::string version = AttributeText(document, "Version");
    // The texts must be identical; versions are not ordered, so a later one is refused just like
    // an earlier one.
    if (version == kind.version)
        return true;
    // Tested here as well as in TraceLine, so the message is put together only when it will be
    // printed.
    if (Tracing(level))
        TraceLine(level, std::string("Version error.  Expected ") + kind.version + " and got " +
                             version + "\n");
    return false;
}

int CountRoots(const Kind& kind, int document) {
    return CflXml_getNbElements(document, kind.root);
}

bool Matches(const Kind& kind, int document) {
    // Opens the first element whatever its name, so the caller must be at document level. The
    // scope restores that position on every return.
    ElementScope root(document, nullptr, 0);
    const char* name = nullptr;
    if (!root.opened() || CflXml_getElementName(document, &name) != 0 || !name ||
        std::strcmp(name, kind.root) != 0)
        return false;
    // Read while the root is still open, as the attribute is looked up on the current element.
    // Unlike HasVersion, a mismatch leaves no trace line, which suits trying one kind after
    // another.
    return AttributeText(document, "Version") == kind.version;
}

} // namespace coding
} // namespace Confluo
