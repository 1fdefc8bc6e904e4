/*
 * Writes themes to an XML document and reads them back. Writing collects the chosen themes, builds
 * a DOM tree, serialises it into memory and then stores the bytes. Reading parses the file, turns
 * each Theme element into a configuration, creates all themes from these and only then adds them
 * to the list, so a failure on the way leaves the list as it was. The model's own file and files
 * chosen by the user take the same route; the former just has a fixed path in the city's data
 * folder.
 */
#include "svframework/Widgets/Theming/ThemingModelSerializerDeserializer.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "Widgets/Theming/ThemingSupport.h"
#include "svcore/files/File.h"
#include "svcore/files/FolderFile.h"
#include "svcore/images/ColorUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"
#include "svframework/Model/ModelCity.h"
#include "svxml/InitializeAndTerminationGuard.h"
#include "svxml/XMLDocument.h"
#include "svxml/XMLElements.h"
#include "svxml/XMLText.h"

namespace orv {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNodeList;
using Theme = std::shared_ptr<ThemingItem>;
using theming::kUserDefinedPalette;
using theming::PackColor;
using theming::UnpackColor;

const wchar_t* const kThematicsFileName = L"Thematics.xml";
const wchar_t* const kThematicsVersion = L"1.0";
// A colour table is reserved for every rule: beyond this many a file is taken as damaged
// rather than asking for gigabytes.
constexpr std::int64_t kMaxRules = 1000000;

// Xerces objects that are given back through release().
struct Releaser {
    // A template, so the same deleter serves documents, serializers and outputs.
    template <class T> void operator()(T* object) const {
        if (object)
            object->release();
    }
};

// Passes 0 as the fallback, so a caller must check the range itself where a stray number would do
// harm.
std::int64_t ReadNumber(const std::wstring& text) {
    return StringUtils::String2Int(text, 0);
}

// The file holds the packed form as a decimal number: 4294901760 is 0xFFFF0000, which unpacks to
// alpha 255, red 255, green 0 and blue 0.
Color4B ReadColor(const std::wstring& text) {
    return UnpackColor(static_cast<std::uint32_t>(ReadNumber(text)));
}

// Entry i of the table; a shorter table repeats its last colour, an empty one gives 0.
Color4B ColorAt(const std::vector<Color4B>& table, std::size_t i) {
    if (table.empty())
        return Color4B(0, 0, 0, 0);
    return i < table.size() ? table[i] : table.back();
}

// Xerces takes its own character type; the converted temporaries live until the call ends, which
// is long enough for setAttribute().
void SetAttribute(DOMElement* element, const wchar_t* name, const std::wstring& value) {
    element->setAttribute(XML::ToXMLString(name).c_str(), XML::ToXMLString(value).c_str());
}

// The 64-bit value keeps opaque colours positive: 0xFFFF0000 is written as 4294901760, where a
// signed 32-bit number would be negative.
void AddColorElement(DOMElement* parent, const wchar_t* name, const Color4B& color) {
    XML::AddIntElement(parent, name, static_cast<std::int64_t>(PackColor(color)), std::wstring());
}

// Appends one Theme element to the root. Names and nesting must match what ThemeReader looks up,
// because it refuses a theme when a required entry is absent.
void WriteTheme(xercesc::DOMDocument& document, DOMElement* root, ThemingItem& theme,
                std::uint32_t number) {
    ThemingConfig config;
    theme.getConfig(config);
    // Filled by bucketNumInvalid() and used only when that returns true. If the user asked for 10
    // buckets and the class yields 4, the file says 10.
    unsigned requested = 0;
    // A theme lowered to the values its class has keeps asking for the count the user chose.
    const std::uint32_t rules = theme.bucketNumInvalid(requested) ? requested : config.bucketCount;

    DOMElement* element = document.createElement(u"Theme");
    SetAttribute(element, L"name", config.name);
    SetAttribute(element, L"active", XML::ToString(config.enabled));
    SetAttribute(element, L"paletteType", std::to_wstring(static_cast<int>(config.paletteType)));
    // The position in this file is written, not the theme's own priority: themes with priorities
    // 3, 7 and 9, listed in that order, are stored as 1, 2 and 3.
    SetAttribute(element, L"priority", std::to_wstring(number));
    root->appendChild(element);

    XML::AddStringElement(element, L"ClassName", config.className, std::wstring());
    // Written only when both name and expression are present. All three attributes go in together,
    // since the reader refuses a Subset that lacks one.
    if (!config.subsetName.empty() && !config.subsetExpression.empty()) {
        DOMElement* subset = document.createElement(u"Subset");
        SetAttribute(subset, L"name", config.subsetName);
        SetAttribute(subset, L"expression", config.subsetExpression);
        SetAttribute(subset, L"idpath", config.subsetPath);
        element->appendChild(subset);
    }
    XML::AddStringElement(element, L"PropertyName", config.propertyName, std::wstring());
    // The enum's numeric value is part of the file format, so renumbering its entries would change
    // the meaning of existing files.
    XML::AddIntElement(element, L"Type", static_cast<std::int64_t>(config.type), std::wstring());
    XML::AddIntElement(element, L"NumberOfRules", rules, std::wstring());
    XML::AddIntElement(element, L"Transparency", config.transparency, std::wstring());
    // The file always holds as many colours as it names rules, whatever the table holds.
    if (static_cast<int>(config.paletteType) == kUserDefinedPalette) {
        // With 5 rules and a table of 3 colours, entries 0, 1, 2, 2, 2 are written. The reader
        // insists that the number of colours equals the number of rules.
        DOMElement* palette = document.createElement(u"ColorPalette");
        element->appendChild(palette);
        for (std::uint32_t i = 0; i < rules; ++i)
            AddColorElement(palette, L"Color", ColorAt(config.colorTable, i));
    } else {
        // Other palettes store just their two ends; the reader computes the steps between them
        // from the rule count and the palette type.
        AddColorElement(element, L"StartColor", ColorAt(config.colorTable, 0));
        AddColorElement(element, L"EndColor",
                        config.colorTable.empty() ? Color4B(0, 0, 0, 0) : config.colorTable.back());
    }
}

// The model's own themes file lies in its folder, which may have come from someone else: it is
// never written through a link and is replaced whole. A file the user chose elsewhere (an
// export) is written where the user said.
bool WriteBytes(const std::wstring& folder, const std::wstring& path, const XMLByte* bytes,
                XMLSize_t size) {
    // Both paths are split into parts and compared part by part, so a folder named City1 is not
    // taken for the start of City10.
    std::vector<std::wstring> root, target;
    File::NormalizedPath(folder, root);
    File::NormalizedPath(path, target);
    // The size test requires the target to lie below the folder, and it also keeps std::equal from
    // reading past the end of the shorter list.
    if (!folder.empty() && target.size() > root.size() &&
        std::equal(root.begin(), root.end(), target.begin()))
        return FolderFile::Write(folder, path, bytes, size);
    // Binary mode keeps the serialised bytes exactly as they are, line ends included.
    std::ofstream out(W2A_SLOW(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so a failure that shows up only then, such as a full disk, is
    // still caught by the test below.
    out.close();
    return static_cast<bool>(out);
}

// One theme of a file, read and checked; a failure has been logged.
class ThemeReader {
public:
    ThemeReader(const DOMElement* element, bool renumber, std::uint32_t& highest)
        : m_element(element), m_renumber(renumber), m_highest(highest) {}

    // Fills config only after every check has passed; when this returns false, config is
    // untouched.
    bool read(ThemingConfig& config) {
        std::wstring text;
        if (!element(L"Type", text))
            return false;
        const std::int64_t type = ReadNumber(text);
        // Checked while still a wide integer, so that the cast to the enum further down receives a
        // value in its range.
        if (type < Individual || type > Jenks) {
            ORV_LOG_WARN("Invalid theme document, Type " << type << " is no classifier type");
            return false;
        }
        std::wstring name;
        if (!attribute(L"name", name) || !attribute(L"priority", text))
            return false;
        std::uint32_t priority = static_cast<std::uint32_t>(ReadNumber(text));
        // The file's priority must be present even when it is replaced. With 7 as the highest in
        // the list, the themes of the file become 8, 9 and so on in document order.
        if (m_renumber)
            priority = ++m_highest;
        if (!attribute(L"active", text))
            return false;
        // Themes read from a file start switched off, whatever they were when written.
        (void)StringUtils::String2Bool(text, false);
        if (!attribute(L"paletteType", text))
            return false;
        const int paletteType = static_cast<int>(ReadNumber(text));
        std::wstring className;
        if (!element(L"ClassName", className))
            return false;

        std::wstring subsetName, subsetPath, subsetExpression;
        const DOMNodeList* subsets = m_element->getElementsByTagName(u"Subset");
        // Exactly one Subset is used. With none or several the three texts stay empty, and the
        // theme is read as one without a subset.
        if (subsets && subsets->getLength() == 1) {
            const auto* subset = static_cast<const DOMElement*>(subsets->item(0));
            // The owner's name serves only the log message; the value is looked up on the element
            // passed first.
            if (!attribute(subset, L"Subset", L"name", subsetName) ||
                !attribute(subset, L"Subset", L"idpath", subsetPath) ||
                !attribute(subset, L"Subset", L"expression", subsetExpression))
                return false;
        }
        std::wstring propertyName;
        if (!element(L"PropertyName", propertyName) || !element(L"Transparency", text))
            return false;
        const auto transparency = static_cast<std::uint16_t>(ReadNumber(text));
        if (!element(L"NumberOfRules", text))
            return false;
        const std::int64_t rules = ReadNumber(text);
        // Both limits are allowed values. The test must precede the palette code, which builds as
        // many colours as this number says.
        if (rules < 0 || rules > kMaxRules) {
            ORV_LOG_WARN("Invalid theme document, NumberOfRules " << rules << " is out of range");
            return false;
        }

        std::vector<Color4B> colors;
        if (paletteType == kUserDefinedPalette) {
            const DOMNodeList* palettes = m_element->getElementsByTagName(u"ColorPalette");
            if (!palettes || palettes->getLength() == 0)
                return missing(L"ColorPalette");
            const auto* palette = static_cast<const DOMElement*>(palettes->item(0));
            const DOMNodeList* entries = palette->getElementsByTagName(u"Color");
            if (!entries || entries->getLength() == 0)
                return missing(L"Color");
            // The colours are matched to buckets by position, so a list that is too short or too
            // long is refused rather than stretched or cut.
            if (static_cast<std::int64_t>(entries->getLength()) != rules) {
                ORV_LOG_WARN("Invalid theme document size of user palette is different from "
                             "number of buckets");
                return false;
            }
            colors.reserve(entries->getLength());
            // Document order is bucket order: the first Color element belongs to bucket 0.
            for (XMLSize_t i = 0; i < entries->getLength(); ++i)
                colors.push_back(ReadColor(XML::ToString(entries->item(i)->getTextContent())));
        } else {
            if (!element(L"StartColor", text))
                return false;
            const Color4B start = ReadColor(text);
            if (!element(L"EndColor", text))
                return false;
            const Color4B end = ReadColor(text);
            // The sink appends to colors, so the generated palette ends up in the same table that
            // a user-defined one fills directly.
            EnumerateIntoPushBackContainer<Color4B, std::vector<Color4B>> sink(&colors);
            ColorUtil::CreateProgressionPalette(
                sink, start, end, static_cast<unsigned>(rules),
                static_cast<ColorUtil::EColorPaletteType>(paletteType));
        }

        config.name = name;
        config.className = className;
        config.propertyName = propertyName;
        config.subsetPath = subsetPath;
        config.subsetName = subsetName;
        config.subsetExpression = subsetExpression;
        // The cast loses nothing, since the number was limited to 0 to 1000000 above.
        config.bucketCount = static_cast<std::uint32_t>(rules);
        config.priority = priority;
        config.transparency = transparency;
        config.paletteType = static_cast<ColorUtil::EColorPaletteType>(paletteType);
        config.colorTable = std::move(colors);
        config.type = static_cast<ThemingDistributionType>(type);
        config.enabled = false;
        return true;
    }

private:
    // Returns false in every case, so a caller can log and fail in a single return statement.
    static bool missing(const wchar_t* name) {
        ORV_LOG_WARN("Invalid theme document, " << name << " not set");
        return false;
    }
    bool element(const wchar_t* name, std::wstring& value) const {
        // The right-hand side runs only when the lookup fails, so a value that was found logs
        // nothing.
        return XML::GetXMLElementValue(m_element, name, value) || missing(name);
    }
    bool attribute(const wchar_t* name, std::wstring& value) const {
        return attribute(m_element, L"Theme", name, value);
    }
    static bool attribute(const DOMElement* element, const wchar_t* owner, const wchar_t* name,
                          std::wstring& value) {
        if (XML::GetXMLAttributeValue(element, name, value))
            return true;
        ORV_LOG_WARN("Invalid theme document, " << owner << "." << name << " not set");
        return false;
    }

    // Borrowed from the parsed document, which must outlive the reader.
    const DOMElement* m_element;
    bool m_renumber;
    // A reference to the caller's counter: each Theme element gets a new reader, and the numbering
    // carries on from one to the next.
    std::uint32_t& m_highest;
};

// No separator is inserted, so the folder string has to end with one.
std::wstring ThematicsPath(const ModelCity& city) {
    return city.GetCityDataFolder().toStdWString() + kThematicsFileName;
}

} // namespace

// An empty id list means all themes. Problems are only logged, so the caller gets no sign of
// whether the file was written.
void serializeThemes(const std::shared_ptr<Themings>& themes,
                     const std::shared_ptr<ModelCity>& city, const std::vector<std::int64_t>& ids,
                     const std::wstring& path) {
    // The argument refers to a pointer held elsewhere; this copy keeps the model alive until the
    // function ends, even if that one is reset.
    const std::shared_ptr<ModelCity> keepAlive = city;
    if (!themes)
        return;
    // Declared before the document, serializer and output so that it is destroyed after them: they
    // must be released while the library is still running.
    XML::InitializeAndTerminationGuard guard;
    if (!guard.ok()) {
        ORV_LOG_WARN("Themes cannot be written: the XML library did not start");
        return;
    }
    std::vector<Theme> list;
    EnumerateIntoPushBackContainer<Theme, std::vector<Theme>> sink(&list);
    if (ids.empty())
        themes->getThemes(sink);
    else
        themes->getThemesByIds(sink, ids);

    xercesc::DOMImplementation* implementation =
        xercesc::DOMImplementationRegistry::getDOMImplementation(u"");
    std::unique_ptr<xercesc::DOMDocument, Releaser> document(implementation->createDocument());
    DOMElement* root = document->createElement(u"Thematics");
    SetAttribute(root, L"version", kThematicsVersion);
    document->appendChild(root);
    // Goes up only for themes actually written. If the second of the ids 5, 9 and 12 is unknown,
    // the other two get 1 and 2, with no gap.
    std::uint32_t number = 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // An empty entry stands for an id without a theme; the message relies on the list running
        // parallel to ids.
        if (!list[i]) {
            ORV_LOG_WARN("Export of themes: no theme has the id " << ids[i]);
            continue;
        }
        WriteTheme(*document, root, *list[i], number++);
    }

    auto* ls = static_cast<xercesc::DOMImplementationLS*>(implementation);
    std::unique_ptr<xercesc::DOMLSSerializer, Releaser> serializer(ls->createLSSerializer());
    // Adds line breaks and indentation for human readers. The reader finds elements by tag name,
    // so the extra white space does not disturb it.
    serializer->getDomConfig()->setParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
    std::unique_ptr<xercesc::DOMLSOutput, Releaser> output(ls->createLSOutput());
    xercesc::MemBufFormatTarget target;
    output->setByteStream(&target);
    output->setEncoding(u"UTF-8");
    // Serialised in memory first and written in one go, so a path that cannot be written
    // leaves no half file of the parser's making.
    const std::wstring folder = city ? city->GetCityDataFolder().toStdWString() : std::wstring();
    // The order matters: if serialising fails, WriteBytes() is not called and an existing file
    // stays as it was.
    if (!serializer->write(document.get(), output.get()) ||
        !WriteBytes(folder, path, target.getRawBuffer(), target.getLen()))
        ORV_LOG_WARN("Themes could not be written to " << path);
}

void saveThematics(const std::shared_ptr<Themings>& themes,
                   const std::shared_ptr<ModelCity>& city) {
    if (!city)
        return;
    serializeThemes(themes, city, std::vector<std::int64_t>(), ThematicsPath(*city));
}

// Returns true once every theme of the file is in the list, which includes a valid document
// without themes. On false nothing was added and the enumerator received nothing.
bool deserializeThemes(const std::shared_ptr<Themings>& themes,
                       const std::shared_ptr<ModelCity>& city, const std::wstring& path,
                       bool renumberPriorities, IEnumerate<Theme>& added) {
    if (!File::IsFile(path) || !themes)
        return false;
    // Taken before anything is read, so renumbered themes are placed above all those already in
    // the list.
    std::uint32_t highest = themes->maxPriority();
    // Must stay ahead of the document, which has to be destroyed before the library is shut down.
    XML::InitializeAndTerminationGuard guard;
    // The parser refuses document type declarations, so no entity is declared, expanded or
    // fetched, and nothing but the file itself is read; a file too large or nested too deep is
    // refused before it is parsed, with an error that names it.
    std::wstring errors;
    const std::shared_ptr<xercesc::DOMDocument> document =
        XML::ParseDocument(path, std::wstring(), &errors);
    if (!document) {
        ORV_LOG_WARN("No valid XML document for theme import");
        ORV_LOG_ERROR(errors);
        return false;
    }
    const DOMElement* root = document->getDocumentElement();
    if (!root || XML::ToString(root->getTagName()) != L"Thematics") {
        ORV_LOG_WARN("Invalid theme document");
        return false;
    }
    // The lookup result needs no test of its own: without the attribute the text stays empty and
    // fails the comparison.
    std::wstring version;
    XML::GetXMLAttributeValue(root, L"version", version);
    // Compared as text, not as a number, so 1 or 1.00 is refused just like 2.0.
    if (version != kThematicsVersion) {
        ORV_LOG_WARN("Invalid theme document version (found version:" << version << " required: "
                                                                      << kThematicsVersion << ")");
        return false;
    }

    // Every theme is read and checked before the first one is added: a damaged file adds
    // nothing, rather than some themes that would colour the view and be saved later.
    std::vector<ThemingConfig> configs;
    const DOMNodeList* nodes = root->getElementsByTagName(u"Theme");
    for (XMLSize_t i = 0; nodes && i < nodes->getLength(); ++i) {
        if (nodes->item(i)->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
            continue;
        ThemeReader reader(static_cast<const DOMElement*>(nodes->item(i)), renumberPriorities,
                           highest);
        ThemingConfig config;
        if (!reader.read(config))
            return false;
        configs.push_back(std::move(config));
    }

    // Without a city the factory is handed a null database.
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    std::vector<Theme> created;
    created.reserve(configs.size());
    // Creation may still fail after every configuration was read, so it has its own pass. Themes
    // made before a failure are released with the vector.
    for (const ThemingConfig& config : configs) {
        Theme theme = ThemingFactory::Instance().Create(db, config);
        if (!theme)
            return false;
        created.push_back(std::move(theme));
    }
    // Nothing returns early from here on. Each theme is in the list before the receiver hears of
    // it.
    for (const Theme& theme : created) {
        themes->addTheme(theme);
        added.Enumerate(theme);
    }
    return true;
}

// Keeps the priorities stored in the file. A missing file gives false just as a damaged one does,
// so the result alone cannot tell them apart.
bool loadThematics(const std::shared_ptr<Themings>& themes, const std::shared_ptr<ModelCity>& city,
                   IEnumerate<Theme>& added) {
    if (!city)
        return false;
    return deserializeThemes(themes, city, ThematicsPath(*city), false, added);
}

// True with an empty copy means there was nothing to keep, true with a path means the copy exists,
// and false means copying failed. The path is set only after success.
bool keepThematicsAside(const std::shared_ptr<ModelCity>& city, std::wstring& copy) {
    copy.clear();
    if (!city)
        return true;
    const std::wstring path = ThematicsPath(*city);
    if (!File::IsFile(path))
        return true;
    // Earlier copies are the user's to keep: the first name not taken.
    std::wstring candidate = path + L".bak";
    // The names tried are .bak, .bak2, .bak3 and so on; with the first two taken, the copy becomes
    // .bak3.
    for (int number = 2; File::Exists(candidate); ++number)
        candidate = path + L".bak" + std::to_wstring(number);
    if (!File::Copy(path, candidate, true))
        return false;
    copy = candidate;
    return true;
}

} // namespace orv
