/*
 * Presents a folder of style catalogue files as a read-only content library. The constructors call
 * load, which reads the collection file and turns each usable catalogue into a library and its
 * styles into Content objects. Lookups and enumerations then work from m_libraries and m_contents
 * alone and touch no file. Problems while reading are logged and cost just the catalogue
 * concerned, or leave the library empty when the collection itself cannot be read. The calls that
 * would change something return false.
 */
#include "townweave/content/LegacyAPIWrapper.h"

#include <utility>
#include <vector>

#include "styles/CatalogueFile.h"
#include "svcore/runtime/Log.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/styles/CatalogueManager.h"

namespace orv {

namespace {

using Townweave::APIStyles::CatalogueData;
using Townweave::APIStyles::CatalogueFile;
using Townweave::APIStyles::CollectionEntry;

// The catalogue kinds that have a content type; water areas have none.
int ContentTypeOf(const std::wstring& catalogueType) {
    static const std::pair<const wchar_t*, Content::ContentType> kTypes[] = {
        {L"Barrier", Content::BarrierType},
        {L"Facade", Content::FacadeType},
        {L"FacadeTheme", Content::FacadeThemeType},
        {L"Coverage", Content::CoverageType},
        {L"MaterialGroup", Content::MaterialGroupType},
        {L"Road", Content::RoadType},
        {L"Material", Content::MaterialType},
        {L"Railway", Content::RailwayType},
        {L"Pipeline", Content::PipelineType},
        {L"PipeConnector", Content::PipeConnectorType},
        {L"InstancedModel", Content::InstancedModelType}};
    for (const auto& entry : kTypes)
        if (catalogueType == entry.first)
            return entry.second;
    // load skips an entry with a negative type, without a warning.
    return -1;
}

std::wstring ShippedStylesFolder() {
    std::wstring resources = Townweave::CatalogueManager::GetInstance()->settings.getResourcePath();
    // An empty path is passed on as empty, so that load sees that no folder is known; with the
    // slash added it would name "/styles/" at the file system root.
    if (resources.empty())
        return resources;
    if (resources.back() != L'/')
        resources += L'/';
    return resources + L"styles/";
}

} // namespace

LegacyAPIWrapper::LegacyAPIWrapper() {
    load(ShippedStylesFolder());
}

LegacyAPIWrapper::LegacyAPIWrapper(const std::wstring& stylesFolder) {
    load(stylesFolder);
}

LegacyAPIWrapper::~LegacyAPIWrapper() = default;

void LegacyAPIWrapper::load(const std::wstring& stylesFolder) {
    if (stylesFolder.empty()) {
        ORV_LOG_INFO(L"Legacy content library: no styles folder is known; it stays empty");
        return;
    }
    std::wstring folder = stylesFolder;
    if (folder.back() != L'/')
        folder += L'/';
    std::vector<CollectionEntry> entries;
    std::wstring error;
    if (!CatalogueFile::ReadCollection(folder + Townweave::CatalogueManager::kCollectionFileName,
                                       entries, error)) {
        ORV_LOG_WARN(L"Legacy content library: the collection in " << folder << L" " << error);
        return;
    }
    for (const CollectionEntry& entry : entries) {
        // The kind comes from the collection line, so an entry without a content type is dropped
        // before its file is opened.
        const int type = ContentTypeOf(entry.type);
        if (type < 0)
            continue;
        CatalogueData catalogue;
        if (!CatalogueFile::ReadCatalogue(folder + entry.path, catalogue, error)) {
            ORV_LOG_WARN(L"Legacy content library: the catalogue " << entry.path << L" " << error);
            continue;
        }
        std::wstring libraryId;
        // The library id is the encoded form: a catalogue id "a:b" is kept as "a%3Ab". The first
        // catalogue with an id wins, and a later one is left out whole, so the styles of two files
        // never mix in one library.
        Encode({catalogue.id}, libraryId);
        if (!IsValidName(catalogue.id) || m_libraries.count(libraryId)) {
            ORV_LOG_WARN(L"Legacy content library: the catalogue "
                         << entry.path << L" repeats or misses the id '" << catalogue.id
                         << L"'; skipped");
            continue;
        }
        m_libraries.insert(libraryId);
        for (const CatalogueData::Style& style : catalogue.styles) {
            if (!IsValidName(style.id))
                continue;
            // Both raw ids are encoded together, which keeps the library id as the front part:
            // catalogue "a:b" and style "c" give "a%3Ab:c", whose ParentID is "a%3Ab".
            std::wstring id;
            Encode({catalogue.id, style.id}, id);
            std::unique_ptr<Content> content = Content::Create(type, id, style.name);
            for (const auto& parameter : style.parameters)
                content->properties[parameter.first] = parameter.second.value;
            // Moves a parameter into its own field and erases it from the properties, so that the
            // value is held in one place. When the key is absent the field stays as it was, and
            // false lets the caller try another key.
            const auto take = [&](const wchar_t* key, std::wstring& field) {
                const auto it = content->properties.find(key);
                if (it == content->properties.end())
                    return false;
                field = it->second;
                content->properties.erase(it);
                return true;
            };
            // "diffuse" is a fallback for "texture"; when both are present, "diffuse" stays among
            // the properties.
            if (auto* material = dynamic_cast<Material*>(content.get())) {
                if (!take(L"texture", material->colorOrTexture))
                    take(L"diffuse", material->colorOrTexture);
            } else if (auto* model = dynamic_cast<InstancedModelContent*>(content.get())) {
                take(L"model", model->modelFile);
            }
            m_contents[id] = std::move(content);
        }
    }
}

bool LegacyAPIWrapper::isReadOnly() const {
    return true;
}

const Content* LegacyAPIWrapper::getContentImpl(const std::wstring& id) {
    const auto it = m_contents.find(id);
    return it == m_contents.end() ? nullptr : it->second.get();
}

Content* LegacyAPIWrapper::modifyContent(const std::wstring& id) {
    const Content* content = getContent(id);
    // The caller gets a clone, so its changes do not reach the stored content, and saveContent
    // takes nothing back.
    return content ? content->clone() : nullptr;
}

bool LegacyAPIWrapper::saveContent(const Content&) {
    return false;
}
bool LegacyAPIWrapper::removeContent(const std::wstring&) {
    return false;
}
bool LegacyAPIWrapper::createLibrary(const std::wstring&) {
    return false;
}
bool LegacyAPIWrapper::removeLibrary(const std::wstring&) {
    return false;
}
bool LegacyAPIWrapper::renameLibrary(const std::wstring&, const std::wstring&) {
    return false;
}
void LegacyAPIWrapper::garbageCollect() {}
void LegacyAPIWrapper::clearCache() {}

void LegacyAPIWrapper::enumerateLibraries(IdSet& ids, const std::wstring& parentId) {
    ids.clear();
    // Libraries do not nest, so a parent other than the root has none.
    if (parentId.empty())
        ids = m_libraries;
}

void LegacyAPIWrapper::enumerateContent(IdSet& ids, const std::wstring& libraryId, bool) {
    ids.clear();
    if (!m_libraries.count(libraryId))
        return;
    // Ids are sorted, so the contents of a library lie side by side. For "road" the ids "road1:x",
    // "road:a", "road:b", "roadway:c" come in this order: the walk starts at "road:a" and ends at
    // "roadway:c", whose parent differs.
    for (auto it = m_contents.lower_bound(libraryId + L":");
         it != m_contents.end() && ParentID(it->first) == libraryId; ++it)
        ids.insert(it->first);
}

bool LegacyAPIWrapper::libraryExists(const std::wstring& id) {
    // The empty id is the root and exists even when nothing was loaded.
    return id.empty() || m_libraries.count(id) > 0;
}

} // namespace orv
