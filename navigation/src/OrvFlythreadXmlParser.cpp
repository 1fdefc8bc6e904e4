/*
 * Reads and writes storyboards as Flythread XML. Reading checks the bytes, works round XML 1.1
 * control characters, builds a tree of FlythreadElement and walks it from storyboard to story,
 * sequences, shots and cameras; the new story is kept in m_story and joins the storyboard when the
 * whole file has been accepted. Writing runs the same levels through QXmlStreamWriter into memory
 * and sends the bytes to the device at the end. Cameras pass through m_mapping, if there is one,
 * in both directions, so the file holds world coordinates and the program render coordinates.
 */
#include "svnavui/OrvFlythreadXmlParser.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "svcore/files/FolderFile.h"
#include "svcore/runtime/CNumberText.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Render2WorldCoords.h"
#include "svxmlguard/XmlGuard.h"

namespace orv {

// One element of a parsed storyboard file.
struct FlythreadElement {
    QString name;
    QXmlStreamAttributes attributes;
    // Owned by the parent, in document order. Parse keeps raw pointers to open elements; these
    // stay valid when the vector grows, because it moves the unique_ptrs and not the elements.
    std::vector<std::unique_ptr<FlythreadElement>> children;

    FlythreadElement() = default;
    FlythreadElement(const FlythreadElement&) = delete;
    FlythreadElement& operator=(const FlythreadElement&) = delete;
    // A tree of any depth is freed level by level: its destructors never nest.
    ~FlythreadElement() {
        // Each element gives up its children to pending before it is destroyed, so its own
        // destructor finds none. For A holding B holding C, A's destructor takes C out of B, frees
        // B, then frees C.
        std::vector<std::unique_ptr<FlythreadElement>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<FlythreadElement> element = std::move(pending.back());
            pending.pop_back();
            for (auto& child : element->children)
                pending.push_back(std::move(child));
            element->children.clear();
        }
    }

    // Gives the first match in document order, so later siblings of the same name are ignored;
    // null when there is none.
    const FlythreadElement* FirstChild(const QString& childName) const {
        for (const auto& child : children)
            if (child->name == childName)
                return child.get();
        return nullptr;
    }
    bool Has(const QString& attribute) const { return attributes.hasAttribute(attribute); }
    // A missing attribute gives an empty string, the same as an empty one; callers that must tell
    // them apart ask Has first.
    QString Value(const QString& attribute) const { return attributes.value(attribute).toString(); }
};

namespace {

using Orbitra::CameraParameters;
using Orbitra::Sequence;
using Orbitra::ShotData;
using Orbitra::Story;

// Used twice: as the XML version in the declaration Write makes, and as the value Read expects in
// a version attribute on the root.
constexpr char kVersion[] = "1.1";

QString Real(double value) {
    return QString::fromStdString(CNumberText::General(value, 6));
}

QString Coordinate(double value) {
    return QString::fromStdString(CNumberText::Fixed(value, 12));
}

// Reals with a "." point and an exponent; text that is no finite number is refused.
bool ParseReal(const QString& text, double& value) {
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ParseInt(const QString& text, int& value) {
    bool ok = false;
    // Whole decimal numbers within the range of int; "1.5" and "2147483648" are refused and leave
    // value untouched.
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

// Qt's stream reader accepts XML 1.0 only; the documents of this format declare 1.1 and use
// nothing of it but the references to control characters (see below), so the declaration is
// read as 1.0 (same length: positions stay right). True when the document declared 1.1.
bool AcceptVersion11(QByteArray& data) {
    int start = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        start = 3;
    if (data.mid(start, 5) != "<?xml")
        return false;
    const int end = data.indexOf("?>", start);
    if (end < 0)
        return false;
    for (const char* quoted : {"version=\"1.1\"", "version='1.1'"}) {
        const int at = data.indexOf(quoted, start);
        // The match must lie before the end of the declaration, so the same text further down in
        // the document is not touched.
        if (at >= 0 && at < end) {
            // In version="1.1" the opening quote is at offset 8 and the first digit at 9, so
            // offset 11 is the digit after the point.
            data[at + 11] = '0';
            return true;
        }
    }
    return false;
}

// XML 1.1 carries the control characters U+0001..U+001F other than tab, line feed and carriage
// return only as character references; XML 1.0, all that Qt's reader and writer know, has no
// such references. Names pass both as placeholders instead: the code points of a block of 32 in
// the supplementary private use area that the document uses for nothing else. U+0000 is no
// character of any XML document, as text or as reference, and a name cannot keep it.
constexpr char32_t kPlaceholderArea = 0xF0000;
// The area without its last two code points has 65534 places, which gives 2047 whole blocks.
constexpr int kPlaceholderBlocks = (0xFFFFD - 0xF0000 + 1) / 32;

bool IsRestricted(char32_t c) {
    return c >= 1 && c <= 0x1F && c != 0x9 && c != 0xA && c != 0xD;
}

QByteArray Utf8Of(char32_t c) {
    return QString::fromUcs4(&c, 1).toUtf8();
}

QByteArray Reference(char32_t c) {
    // toUpper applies to the digits alone, as XML wants a small x: 0x1F becomes "&#x1F;".
    return "&#x" + QByteArray::number(static_cast<uint>(c), 16).toUpper() + ";";
}

// The character reference at `at` ("&#x1F;" or "&#31;"): its code point and length; false for
// anything else.
bool ReadReference(const QByteArray& data, int at, char32_t& value, int& length) {
    if (data.mid(at, 2) != "&#")
        return false;
    int i = at + 2;
    // XML marks hexadecimal with a small x; after a capital one no digit is found and the
    // reference is refused.
    const bool hex = i < data.size() && data[i] == 'x';
    if (hex)
        ++i;
    const int digits = i;
    std::uint64_t v = 0;
    // Ten digits at most keep v below 2 to the power of 40, far from overflow; with more digits
    // the next character is not ';' and the text is refused. For "&#x1F;" v ends as 31 and length
    // as 6.
    for (; i < data.size() && i - digits < 10; ++i) {
        const char c = data[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            break;
        v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    }
    if (i == digits || i >= data.size() || data[i] != ';' || v > 0x10FFFF)
        return false;
    value = static_cast<char32_t>(v);
    length = i + 1 - at;
    return true;
}

// Turns the references to restricted characters of a 1.1 document into references to
// placeholders over `base`, a block the document uses nowhere else (0 when there are no such
// references). False when every block is in use.
bool PlaceRestrictedReferences(QByteArray& data, char32_t& base) {
    base = 0;
    // One flag per block. A block counts as used when the document holds one of its code points,
    // written directly or as a reference; both kinds must be found, or a genuine character could
    // later be turned into a control character.
    std::vector<bool> used(kPlaceholderBlocks, false);
    auto mark = [&used](char32_t c) {
        if (c >= kPlaceholderArea && c < kPlaceholderArea + 32 * kPlaceholderBlocks)
            used[(c - kPlaceholderArea) / 32] = true;
    };
    for (const uint c : QString::fromUtf8(data).toUcs4())
        mark(c);
    bool restricted = false;
    for (int at = data.indexOf("&#"); at >= 0; at = data.indexOf("&#", at + 2)) {
        char32_t value = 0;
        int length = 0;
        if (ReadReference(data, at, value, length)) {
            mark(value);
            restricted = restricted || IsRestricted(value);
        }
    }
    // base is still 0 here, which tells Read that nothing has to be turned back.
    if (!restricted)
        return true;
    int block = 0;
    while (block < kPlaceholderBlocks && used[block])
        ++block;
    if (block == kPlaceholderBlocks)
        return false;
    // A control character keeps its value as the offset in the block: with block 0 in use base is
    // 0xF0020, and the reference to 0x1F becomes one to 0xF003F.
    base = kPlaceholderArea + 32 * static_cast<char32_t>(block);
    QByteArray out;
    out.reserve(data.size());
    int copied = 0;
    for (int at = data.indexOf("&#"); at >= 0; at = data.indexOf("&#", at + 2)) {
        char32_t value = 0;
        int length = 0;
        // Other references stay in the run of bytes that is copied with the next replacement or at
        // the end.
        if (ReadReference(data, at, value, length) && IsRestricted(value)) {
            out += data.mid(copied, at - copied);
            out += Reference(base + value);
            copied = at + length;
        }
    }
    out += data.mid(copied);
    data = out;
    return true;
}

// The attribute values of the tree with the placeholders over `base` turned back into the
// characters they stand for. Without recursion: the depth of the tree is the file's.
void RestoreRestricted(FlythreadElement& root, char32_t base) {
    std::vector<FlythreadElement*> pending{&root};
    while (!pending.empty()) {
        FlythreadElement* element = pending.back();
        pending.pop_back();
        QXmlStreamAttributes restored;
        for (const QXmlStreamAttribute& attribute : element->attributes) {
            QVector<uint> text = attribute.value().toString().toUcs4();
            // The reader has already resolved the references, so the placeholders are plain
            // characters here. The range is tested first, since c - base would wrap round for a
            // smaller c.
            for (uint& c : text)
                if (c > base && c < base + 32 && IsRestricted(c - base))
                    c -= base;
            restored.append(attribute.qualifiedName().toString(),
                            QString::fromUcs4(text.data(), text.size()));
        }
        element->attributes = restored;
        for (const auto& child : element->children)
            pending.push_back(child.get());
    }
}

// Storyboard documents nest about ten elements deep; a deeper one is no storyboard and would
// only cost memory.
constexpr std::size_t kMaxDepth = 64;

// Builds the tree with a stack of open elements: a start tag hangs its element under the top one
// and pushes it, an end tag pops. On an error the part built so far is returned, so the caller
// must ask reader.hasError() before using it.
std::unique_ptr<FlythreadElement> Parse(QXmlStreamReader& reader) {
    std::unique_ptr<FlythreadElement> root;
    std::vector<FlythreadElement*> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // With 64 elements open, the start of a 65th level is refused. raiseError makes the
            // reader report an error, and Read then drops the partial tree.
            if (open.size() >= kMaxDepth) {
                reader.raiseError(
                    QString("Elements are nested more than %1 levels deep").arg(kMaxDepth));
                break;
            }
            auto element = std::make_unique<FlythreadElement>();
            element->name = reader.name().toString();
            element->attributes = reader.attributes();
            FlythreadElement* raw = element.get();
            if (open.empty())
                root = std::move(element);
            else
                open.back()->children.push_back(std::move(element));
            open.push_back(raw);
        } else if (reader.isEndElement() && !open.empty()) {
            open.pop_back();
        }
    }
    return root;
}

} // namespace

OrvFlythreadXmlParser::OrvFlythreadXmlParser(const std::shared_ptr<Render2WorldCoords>& mapping)
    : m_mapping(mapping) {}

OrvFlythreadXmlParser::~OrvFlythreadXmlParser() = default;

QString OrvFlythreadXmlParser::ErrorMessage() const {
    return m_message;
}

void OrvFlythreadXmlParser::SetMissingAttributeError(const QString& element,
                                                     const QString& attribute) {
    m_message =
        QString("Flythread <%1> element is missing the '%2' attribute").arg(element, attribute);
}

void OrvFlythreadXmlParser::SetInvalidValueError(const QString& element, const QString& attribute,
                                                 const QString& value) {
    m_message = QString("Flythread <%1> element '%2' attribute has an invalid value")
                    .arg(element, attribute);
    if (!value.isEmpty())
        m_message += QString(" = '%1'").arg(value);
}

bool OrvFlythreadXmlParser::ReadFile(const QString& fileName, Orbitra::Storyboard* storyboard) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_message =
            QString("Can't open the Flythread file '%1' : '%2'").arg(fileName, file.errorString());
        return false;
    }
    const bool read = Read(&file, storyboard);
    file.close();
    return read;
}

bool OrvFlythreadXmlParser::WriteFile(const QString& fileName, Orbitra::Storyboard* storyboard,
                                      int sequenceIndex) {
    // Made in memory and put in place whole: the storyboard of a model lies in the model's
    // folder, which may have come from someone else, and is never written through a link.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!Write(&buffer, storyboard, sequenceIndex))
        return false; // the old file stays as it was
    buffer.close();
    const QFileInfo target(fileName);
    std::wstring error;
    if (!orv::FolderFile::Write(target.absolutePath().toStdWString(),
                                target.fileName().toStdWString(), bytes.constData(),
                                static_cast<std::size_t>(bytes.size()), &error)) {
        m_message = QString("Can't open the file '%1' : '%2'")
                        .arg(fileName, QString::fromStdWString(error));
        return false;
    }
    return true;
}

// ---- reading -----------------------------------------------------------------------------

bool OrvFlythreadXmlParser::Read(QIODevice* device, Orbitra::Storyboard* storyboard) {
    if (!device || !storyboard)
        return false;
    // ReadShots needs the storyboard for its starting camera, and a story left from an earlier
    // read must not take part in this one.
    m_storyboard = storyboard;
    m_story.reset();
    // Read no more than the size check allows, and parse only what passes it.
    const auto* file = qobject_cast<const QFile*>(device);
    const std::string name = file ? file->fileName().toStdString() : std::string("storyboard");
    const XmlGuardLimits limits;
    std::string refusal;
    // A sequential device has no known size up front; for it the limit is kept by the loop below.
    if (!device->isSequential())
        refusal = XmlGuard::CheckSize(static_cast<std::uint64_t>(device->size() - device->pos()),
                                      name, limits);
    QByteArray data;
    // The loop may run past the limit by up to one block of 65536 bytes and then ends, so a stream
    // without an end cannot fill the memory, and the check that follows is given the excess size
    // to judge.
    while (refusal.empty() && static_cast<std::uint64_t>(data.size()) <= limits.maxBytes) {
        const QByteArray block = device->read(65536);
        if (block.isEmpty())
            break;
        data += block;
    }
    if (refusal.empty())
        refusal = XmlGuard::Check(data.constData(), static_cast<size_t>(data.size()), name, limits);
    if (!refusal.empty()) {
        m_message = QString::fromStdString(refusal);
        return false;
    }
    char32_t placeholders = 0;
    // Both steps must come before the reader sees the data. PlaceRestrictedReferences runs for
    // documents that declare 1.1; for others placeholders stays 0 and the data unchanged.
    if (AcceptVersion11(data) && !PlaceRestrictedReferences(data, placeholders)) {
        m_message = "The file uses every code point that could stand for its control characters.";
        return false;
    }
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    std::unique_ptr<FlythreadElement> root = Parse(reader);
    if (reader.hasError() || !root) {
        m_message = QString("Parse error at line %1, column %2 : '%3'")
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .arg(reader.errorString());
        return false;
    }
    if (placeholders)
        RestoreRestricted(*root, placeholders);
    if (root->name != "flythread") {
        m_message = "The file is not a Flythread file.";
        return false;
    }
    if (root->Has("version") && root->Value("version") != kVersion) {
        m_message = QString("The file is not a Flythread version %1 file.").arg(kVersion);
        return false;
    }
    // The coordinate system must be set before ReadStoryboard, as ReadCamera converts each camera
    // while it reads. A file without srscode makes no such call.
    if (root->Has("srscode") && m_mapping &&
        !m_mapping->SetImportCoordinateSystem(root->Value("srscode").toStdWString())) {
        m_message = "File import failed, because SRS of the file could not be transformed.";
        return false;
    }
    if (!ReadStoryboard(*root)) {
        m_story.reset(); // nothing of a refused file reaches the storyboard
        return false;
    }
    std::unique_ptr<Story> story = std::move(m_story);
    if (Story* current = storyboard->FirstStory()) {
        // The sequences of the file join the story that is already there, and the name of the
        // file's story is dropped. Each one is taken out first, or the temporary story would still
        // hold it when it is freed.
        while (Sequence* sequence = story->FirstSequence()) {
            story->RemoveSequence(sequence);
            current->AddSequence(sequence);
        }
        storyboard->Relayout();
    } else {
        storyboard->SetStory(story.release());
    }
    return true;
}

bool OrvFlythreadXmlParser::ReadStoryboard(const FlythreadElement& root) {
    // A second storyboard element, or a second story inside the first, is not read.
    const FlythreadElement* storyboard = root.FirstChild("storyboard");
    return storyboard && ReadStory(*storyboard);
}

bool OrvFlythreadXmlParser::ReadStory(const FlythreadElement& storyboard) {
    const FlythreadElement* story = storyboard.FirstChild("story");
    if (!story)
        return false;
    m_story = std::make_unique<Story>();
    m_story->name = story->Value("name").toStdWString();
    return ReadSequences(*story, *m_story);
}

// Builds the sequences in document order; children of another name are passed over. A missing or
// empty name refuses the file, while a type other than 0 or 1 just leaves the default of Sequence
// in place.
bool OrvFlythreadXmlParser::ReadSequences(const FlythreadElement& story, Story& built) {
    for (const auto& child : story.children) {
        if (child->name != "sequence")
            continue;
        const QString name = child->Value("name");
        if (name.isEmpty()) {
            SetMissingAttributeError("sequence", "name");
            return false;
        }
        auto sequence = std::make_unique<Sequence>();
        sequence->name = name.toStdWString();
        int type = 0;
        if (ParseInt(child->Value("type"), type) && (type == 0 || type == 1))
            sequence->type = type;
        if (!ReadShots(*child, *sequence))
            return false;
        // Handed over when complete; on an earlier return the unique_ptr frees the half-built
        // sequence.
        built.AddSequence(sequence.release());
    }
    return true;
}

// Reads a shot in steps: plain attributes, camera, the leftright, updown and transition elements,
// then recorded elements. A failure returns before AddShot, so the shot being built is freed and
// the whole read fails.
bool OrvFlythreadXmlParser::ReadShots(const FlythreadElement& sequence, Sequence& built) {
    for (const auto& child : sequence.children) {
        if (child->name != "shot")
            continue;
        const FlythreadElement& e = *child;
        auto shot = std::make_unique<ShotData>();
        const QString name = e.Value("name");
        if (name.isEmpty()) {
            SetMissingAttributeError("shot", "name");
            return false;
        }
        shot->name = name.toStdWString();

        // Checked in this order; the first bad value is the one reported.
        struct IntField {
            const char* name;
            int32_t* target;
            int low, high;
        };
        struct RealField {
            const char* name;
            double* target;
            bool notNegative;
        };
        // IntField points at an int, so this flag is read here first and turned into a truth value
        // below; any integer but 0 counts as true.
        int lookAtCenter = 0;
        const IntField type{"type", &shot->type, 0, 11};
        const RealField duration{"duration", &shot->duration, false};
        const IntField speedControl{"speedControl", &shot->speedControl, INT32_MIN, INT32_MAX};
        const RealField speed{"speed", &shot->speed, false};
        const RealField waiting{"waitingtime", &shot->waitingTime, true};
        const IntField view{"viewtransition", &shot->viewTransition, 0, 2};
        const IntField position{"targetcamerapos", &shot->targetCameraPosition, 0, 2};
        const RealField inOut{"inoutdistance", &shot->inOutDistance, false};
        const IntField look{"lookatcoi", &lookAtCenter, INT32_MIN, INT32_MAX};
        // A missing attribute is no error and keeps the default of ShotData. Bounds are inclusive:
        // type takes 0 to 11 and refuses 12.
        auto readInt = [&](const IntField& f) {
            if (!e.Has(f.name))
                return true;
            int value = 0;
            if (!ParseInt(e.Value(f.name), value) || value < f.low || value > f.high) {
                SetInvalidValueError("shot", f.name, e.Value(f.name));
                return false;
            }
            *f.target = value;
            return true;
        };
        auto readReal = [&](const RealField& f) {
            if (!e.Has(f.name))
                return true;
            double value = 0.0;
            if (!ParseReal(e.Value(f.name), value) || (f.notNegative && value < 0.0)) {
                SetInvalidValueError("shot", f.name, e.Value(f.name));
                return false;
            }
            *f.target = value;
            return true;
        };
        if (!readInt(type) || !readReal(duration) || !readInt(speedControl) || !readReal(speed) ||
            !readReal(waiting) || !readInt(view) || !readInt(position) || !readReal(inOut) ||
            !readInt(look))
            return false;
        if (e.Has("lookatcoi"))
            shot->lookAtCenter = lookAtCenter != 0;

        // The current view, where there is one, supplies what the file leaves out: the pivot,
        // which the format does not carry, and axes without an attribute.
        CameraParameters camera;
        if (Orbitra::CameraOperations* operations =
                m_storyboard ? m_storyboard->GetCameraOperations() : nullptr)
            operations->QueryCameraParameters(camera);
        if (!ReadCamera(e, camera))
            return false;
        shot->camera = camera;
        int transitionType = shot->transitionType;
        // These three elements are required, since ReadPair and ReadTransition return false when
        // theirs is absent; their attributes are optional and keep the values of the new shot.
        if (!ReadLeftRight(e, shot->leftRightAngle, shot->leftRightDistance) ||
            !ReadUpDown(e, shot->upDownAngle, shot->upDownDistance) ||
            !ReadTransition(e, transitionType, shot->transitionDuration))
            return false;
        shot->transitionType = transitionType;
        if (!ReadRecordedElements(e, *shot))
            return false;
        built.AddShot(shot.release());
    }
    return true;
}

bool OrvFlythreadXmlParser::ReadRecordedElements(const FlythreadElement& shot, ShotData& built) {
    // The list is optional: WriteShot leaves it out when nothing was recorded.
    const FlythreadElement* list = shot.FirstChild("recordedelements");
    if (!list)
        return true;
    for (const auto& child : list->children) {
        if (child->name != "recordedelement")
            continue;
        // Starts from the defaults of CameraParameters and not from the current view, unlike the
        // camera of the shot.
        CameraParameters camera;
        double elapsed = 0.0;
        if (child->Has("elapsedtime") && !ParseReal(child->Value("elapsedtime"), elapsed)) {
            SetInvalidValueError("recordedelement", "elapsedtime", child->Value("elapsedtime"));
            return false;
        }
        if (!ReadCamera(*child, camera))
            return false;
        built.AddKeyframe(camera, elapsed);
    }
    return true;
}

bool OrvFlythreadXmlParser::ReadVector(const FlythreadElement& parent, const QString& childName,
                                       double values[3]) {
    // The element must exist, but an absent axis keeps the number the caller put in values.
    const FlythreadElement* vector = parent.FirstChild(childName);
    if (!vector)
        return false;
    const char* axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        if (!vector->Has(axes[i]))
            continue;
        if (!ParseReal(vector->Value(axes[i]), values[i])) {
            SetInvalidValueError("camera", axes[i], vector->Value(axes[i]));
            return false;
        }
    }
    return true;
}

bool OrvFlythreadXmlParser::ReadCamera(const FlythreadElement& parent, CameraParameters& camera) {
    const FlythreadElement* element = parent.FirstChild("camera");
    if (!element)
        return false;
    // Working copies: when a vector is refused, camera stays as it was.
    double eye[3] = {camera.eye.x, camera.eye.y, camera.eye.z};
    double center[3] = {camera.center.x, camera.center.y, camera.center.z};
    double up[3] = {camera.up.x, camera.up.y, camera.up.z};
    if (!ReadVector(*element, "eye", eye) || !ReadVector(*element, "center", center) ||
        !ReadVector(*element, "up", up))
        return false;
    camera.eye = Orbitra::Vector3(eye[0], eye[1], eye[2]);
    camera.center = Orbitra::Vector3(center[0], center[1], center[2]);
    camera.up = Orbitra::Vector3(up[0], up[1], up[2]);
    if (m_mapping) {
        // The pivot did not come from the file, so it is not to be converted: its value is put
        // back after the mapping has run over the camera.
        const Orbitra::Vector3 pivot = camera.pivot;
        m_mapping->ImportToRender(camera);
        camera.pivot = pivot;
    }
    return true;
}

bool OrvFlythreadXmlParser::ReadPair(const FlythreadElement& shot, const QString& name,
                                     const QString& first, const QString& second, double& a,
                                     double& b) {
    const FlythreadElement* element = shot.FirstChild(name);
    if (!element)
        return false;
    // The attributes are checked in the given order, and the pointers let ParseReal write into the
    // caller's variables. If the second one is bad, the first may already have been changed;
    // ReadShots then drops the shot.
    for (auto [attribute, target] : {std::make_pair(first, &a), std::make_pair(second, &b)}) {
        if (!element->Has(attribute))
            continue;
        if (!ParseReal(element->Value(attribute), *target)) {
            SetInvalidValueError(name, attribute, element->Value(attribute));
            return false;
        }
    }
    return true;
}

bool OrvFlythreadXmlParser::ReadLeftRight(const FlythreadElement& shot, double& angle,
                                          double& distance) {
    return ReadPair(shot, "leftright", "angle", "distance", angle, distance);
}

bool OrvFlythreadXmlParser::ReadUpDown(const FlythreadElement& shot, double& angle,
                                       double& distance) {
    return ReadPair(shot, "updown", "angle", "distance", angle, distance);
}

bool OrvFlythreadXmlParser::ReadTransition(const FlythreadElement& shot, int& type,
                                           double& duration) {
    const FlythreadElement* element = shot.FirstChild("transition");
    if (!element)
        return false;
    if (element->Has("type")) {
        int value = 0;
        // Type must be 0, 1 or 2; type and duration are each optional.
        if (!ParseInt(element->Value("type"), value) || value < 0 || value > 2) {
            SetInvalidValueError("transition", "type", element->Value("type"));
            return false;
        }
        type = value;
    }
    if (element->Has("duration") && !ParseReal(element->Value("duration"), duration)) {
        SetInvalidValueError("transition", "duration", element->Value("duration"));
        return false;
    }
    return true;
}

// ---- writing -----------------------------------------------------------------------------

bool OrvFlythreadXmlParser::Write(QIODevice* device, Orbitra::Storyboard* storyboard,
                                  int sequenceIndex) {
    if (!device || !storyboard)
        return false;
    // Names carry their control characters as placeholders, because the writer cannot emit
    // references to them. One block is tried per round, and the whole document is made anew with
    // it, until no name holds a placeholder of that block by itself.
    for (int block = 0; block < kPlaceholderBlocks; ++block) {
        m_placeholderBase = kPlaceholderArea + 32 * static_cast<char32_t>(block);
        m_placeholders = 0;
        QByteArray bytes;
        {
            // The writer and its buffer end with this scope, before bytes is searched and changed
            // below.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QXmlStreamWriter writer(&buffer);
            writer.setAutoFormatting(true);
            writer.setAutoFormattingIndent(4);
            writer.writeStartDocument(kVersion);
            writer.writeStartElement("flythread");
            writer.writeAttribute(
                "srscode", m_mapping ? QString::fromStdWString(m_mapping->WorldCode()) : QString());
            WriteStoryboard(writer, storyboard, sequenceIndex);
            writer.writeEndDocument();
        }
        // A name holding a code point of the block itself would come back as a control
        // character: the next block then.
        int found = 0;
        // With base 0xF0000, a name holding U+0001 and another that really contains U+F0001 give
        // found = 2 against m_placeholders = 1; the next round uses 0xF0020, where both counts are
        // 1.
        for (char32_t c = 1; c < 32; ++c)
            if (IsRestricted(c))
                found += bytes.count(Utf8Of(m_placeholderBase + c));
        if (found != m_placeholders)
            continue;
        // The exchange works on the finished bytes, since the writer would have escaped the
        // ampersand of a reference passed in a name.
        for (char32_t c = 1; c < 32 && m_placeholders > 0; ++c)
            if (IsRestricted(c))
                bytes.replace(Utf8Of(m_placeholderBase + c), Reference(c));
        if (device->write(bytes) != bytes.size()) {
            m_message = QString("Can't write the Flythread file : '%1'").arg(device->errorString());
            return false;
        }
        return true;
    }
    m_message = "The names use every code point that could stand for their control characters.";
    return false;
}

// Prepares a name for the writer and counts the placeholders it puts in, which Write compares with
// what it finds. It depends on m_placeholderBase, so it belongs inside a round of Write. U+0000 is
// dropped: a name of a, U+0000 and b is written as ab.
QString OrvFlythreadXmlParser::NameText(const std::wstring& name) {
    std::u32string text;
    text.reserve(name.size());
    for (const wchar_t c : name) {
        const char32_t code = static_cast<char32_t>(c);
        if (code == 0)
            continue;
        if (IsRestricted(code)) {
            text += m_placeholderBase + code;
            ++m_placeholders;
        } else {
            text += code;
        }
    }
    return QString::fromUcs4(text.data(), static_cast<int>(text.size()));
}

bool OrvFlythreadXmlParser::WriteStoryboard(QXmlStreamWriter& writer,
                                            Orbitra::Storyboard* storyboard, int sequenceIndex) {
    writer.writeStartElement("storyboard");
    // Used when the storyboard has no story, so that the file still gets the story element
    // ReadStory insists on.
    Story empty;
    Story* story = storyboard->FirstStory();
    WriteStory(writer, story ? story : &empty, sequenceIndex);
    writer.writeEndElement();
    return true;
}

bool OrvFlythreadXmlParser::WriteStory(QXmlStreamWriter& writer, Story* story, int sequenceIndex) {
    writer.writeStartElement("story");
    writer.writeAttribute("name", NameText(story->name));
    // -1 writes every sequence, another value the one at that index. With 3 sequences, 1 writes
    // the second, and 5 writes a story without any.
    for (unsigned i = 0; i < story->SequenceCount(); ++i)
        if (sequenceIndex == -1 || sequenceIndex == static_cast<int>(i))
            WriteSequence(writer, story->SequenceAt(i));
    writer.writeEndElement();
    return true;
}

bool OrvFlythreadXmlParser::WriteSequence(QXmlStreamWriter& writer, Sequence* sequence) {
    writer.writeStartElement("sequence");
    writer.writeAttribute("name", NameText(sequence->name));
    writer.writeAttribute("type", QString::number(sequence->type));
    for (unsigned i = 0; i < sequence->ShotCount(); ++i)
        WriteShot(writer, sequence->ShotAt(i));
    writer.writeEndElement();
    return true;
}

// Attribute and element names must match those ReadShots looks for. The writer takes attributes
// only while the tag is still open, so those of the shot have to come before WriteCamera starts a
// child.
bool OrvFlythreadXmlParser::WriteShot(QXmlStreamWriter& writer, ShotData* shot) {
    writer.writeStartElement("shot");
    writer.writeAttribute("name", NameText(shot->name));
    writer.writeAttribute("type", QString::number(shot->type));
    writer.writeAttribute("duration", Real(shot->duration));
    writer.writeAttribute("targetcamerapos", QString::number(shot->targetCameraPosition));
    writer.writeAttribute("inoutdistance", Real(shot->inOutDistance));
    writer.writeAttribute("lookatcoi", shot->lookAtCenter ? "1" : "0");
    writer.writeAttribute("waitingtime", Real(shot->waitingTime));
    writer.writeAttribute("speedControl", QString::number(shot->speedControl));
    writer.writeAttribute("speed", Real(shot->speed));
    writer.writeAttribute("viewtransition", QString::number(shot->viewTransition));
    WriteCamera(writer, shot->camera);
    // Written for every shot, even with zeros, because a shot without leftright, updown or
    // transition is refused when read. writeEmptyElement keeps the tag open for the attributes
    // that follow.
    writer.writeEmptyElement("leftright");
    writer.writeAttribute("angle", Real(shot->leftRightAngle));
    writer.writeAttribute("distance", Real(shot->leftRightDistance));
    writer.writeEmptyElement("updown");
    writer.writeAttribute("angle", Real(shot->upDownAngle));
    writer.writeAttribute("distance", Real(shot->upDownDistance));
    writer.writeEmptyElement("transition");
    writer.writeAttribute("type", QString::number(shot->transitionType));
    writer.writeAttribute("duration", Real(shot->transitionDuration));
    if (!shot->recordedElements.empty()) {
        writer.writeStartElement("recordedelements");
        for (const Orbitra::RecordedElement& element : shot->recordedElements) {
            writer.writeStartElement("recordedelement");
            writer.writeAttribute("elapsedtime", Real(element.elapsedTime));
            WriteCamera(writer, element.camera);
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return true;
}

bool OrvFlythreadXmlParser::WriteCamera(QXmlStreamWriter& writer, const CameraParameters& camera) {
    // The conversion works on a copy, so the camera in the storyboard stays in render coordinates.
    // Without a mapping the numbers are written as they are.
    CameraParameters world = camera;
    if (m_mapping)
        m_mapping->RenderToWorld(world);
    writer.writeStartElement("camera");
    const std::pair<const char*, Orbitra::Vector3> vectors[] = {
        {"eye", world.eye}, {"center", world.center}, {"up", world.up}};
    for (const auto& [name, v] : vectors) {
        writer.writeEmptyElement(name);
        writer.writeAttribute("x", Coordinate(v.x));
        writer.writeAttribute("y", Coordinate(v.y));
        writer.writeAttribute("z", Coordinate(v.z));
    }
    writer.writeEndElement();
    return true;
}

} // namespace orv
