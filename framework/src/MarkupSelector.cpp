#include "svframework/MarkupSelector.h"

#include <set>
#include <string>
#include <vector>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"

namespace orv {

namespace {

// What made features come from: a markup, named by the shared external id.
constexpr const wchar_t* kGeneratedSource = L"-1";
constexpr int kMarkupClassType = 104;

struct Origin {
    bool generated = false;
    std::wstring externalId;
};

// A feature that cannot be read counts as one made from no markup.
Origin OriginOf(const std::shared_ptr<Database>& db, std::int16_t classId, std::int64_t featureId) {
    Origin origin;
    try {
        CityObject feature(db, classId);
        if (!feature.isValid() || !feature.queryAndRead(featureId))
            return origin;
        origin.externalId = feature.getExternalID();
        origin.generated =
            feature.getDataSourceID() == kGeneratedSource && !origin.externalId.empty();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        origin = Origin();
    }
    return origin;
}

// A negative class id would stand for every class of the selection.
void AddByExternalId(api::SelectionSet& selection, std::int16_t classId,
                     const std::wstring& externalId) {
    if (classId < 0)
        return;
    FdoPtr<FdoFilter> filter(CityObject::CreateFilterByExternalID(externalId));
    selection.combineFilter(api::FeatureSet::Add, filter, classId);
}

} // namespace

MarkupSelector::MarkupSelector(const std::shared_ptr<Database>& db) : m_db(db) {}

std::int64_t MarkupSelector::GetNumberOfSiblings(std::int16_t classId,
                                                 std::int64_t featureId) const {
    if (!m_db)
        return 0;
    const Origin origin = OriginOf(m_db, classId, featureId);
    if (!origin.generated)
        return 0;
    try {
        CityObject feature(m_db, classId);
        FdoPtr<FdoFilter> filter(CityObject::CreateFilterByExternalID(origin.externalId));
        return feature.queryCount(filter);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return 0;
    }
}

void MarkupSelector::SelectSiblings(api::SelectionSet& selection, std::int16_t classId,
                                    std::int64_t featureId, bool includeMarkup) const {
    if (!m_db)
        return;
    const Origin origin = OriginOf(m_db, classId, featureId);
    if (!origin.generated)
        return;
    AddByExternalId(selection, classId, origin.externalId);
    if (includeMarkup)
        AddByExternalId(selection, m_db->GetClassID(Markup::ClassName()), origin.externalId);
}

void MarkupSelector::SelectFeatures(api::SelectionSet& selection, std::int16_t classId,
                                    std::int64_t featureId, bool includeMarkup) const {
    if (!m_db || classId < 0 || m_db->GetClassType(classId) != kMarkupClassType)
        return;
    bool hasAssetType = false;
    std::wstring assetType;
    std::wstring externalId;
    try {
        CityObject markup(m_db, classId);
        if (!markup.isValid() || !markup.queryAndRead(featureId))
            return;
        hasAssetType = markup.hasProperty(Markup::_AssetType) && !markup.isNull(Markup::_AssetType);
        if (hasAssetType)
            assetType = markup.getStringValue(Markup::_AssetType);
        externalId = markup.getExternalID();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return;
    }
    // An empty external id ties the markup to nothing: a filter on it would take in every
    // feature whose external id happens to be empty as well.
    if (!hasAssetType || externalId.empty()) {
        selection.combineFeature(api::FeatureSet::Add, classId, featureId);
        return;
    }
    AddByExternalId(selection, m_db->GetClassID(assetType), externalId);
    if (includeMarkup)
        AddByExternalId(selection, classId, externalId);
}

void MarkupSelector::SelectFeaturesAndMarkup(api::SelectionSet& selection, std::int16_t classId,
                                             std::int64_t featureId) const {
    if (!m_db)
        return;
    if (classId >= 0 && m_db->GetClassType(classId) == kMarkupClassType) {
        SelectFeatures(selection, classId, featureId, true);
        return;
    }
    selection.combineFeature(api::FeatureSet::Set, classId, featureId);
    SelectSiblings(selection, classId, featureId, true);
}

void MarkupSelector::SelectMarkup(api::SelectionSet& selection) const {
    if (!m_db)
        return;
    const std::int16_t markupClass = m_db->GetClassID(Markup::ClassName());
    if (markupClass < 0)
        return;
    std::vector<std::int16_t> classes;
    EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&classes);
    selection.getUsedClassIDs(sink);
    // One connection for the whole run, so that every count sees the same state of the model.
    if (!m_db->GetPooledConnection())
        return;
    std::set<std::wstring> complete;
    for (std::int16_t classId : classes) {
        // Without a filter the class holds no selection; taken as none, it would count every
        // made feature of the class as selected.
        FdoPtr<FdoFilter> selected(selection.getFilter(classId, true));
        if (!selected)
            continue;
        try {
            CityObject features(m_db, classId);
            if (!features.isValid() || !features.hasProperty(CityObject::_ExternalID) ||
                !features.hasProperty(CityObject::_DataSourceID))
                continue;
            FdoPtr<FdoFilter> generated(CityObject::CreateFilterByDataSourceID(kGeneratedSource));
            FdoPtr<FdoFilter> selectedGenerated(
                FdoFilter::Combine(selected, FdoBinaryLogicalOperations_And, generated));
            std::set<std::wstring> externalIds;
            if (!features.querySequential(selectedGenerated))
                continue;
            while (features.readNext()) {
                if (features.isNull(CityObject::_ExternalID))
                    continue;
                const std::wstring id = features.getExternalID();
                if (!id.empty())
                    externalIds.insert(id);
            }
            features.endQuery();
            for (const std::wstring& id : externalIds) {
                FdoPtr<FdoFilter> byId(CityObject::CreateFilterByExternalID(id));
                FdoPtr<FdoFilter> group(
                    FdoFilter::Combine(generated, FdoBinaryLogicalOperations_And, byId));
                FdoPtr<FdoFilter> groupSelected(
                    FdoFilter::Combine(group, FdoBinaryLogicalOperations_And, selected));
                // Every made feature of the group is selected when the selected ones are all.
                const std::int64_t all = features.queryCount(group);
                if (all > 0 && features.queryCount(groupSelected) == all)
                    complete.insert(id);
            }
        } catch (FdoException* e) {
            const FdoCaught caught(e);
        }
    }
    // Markups already selected are left alone: adding them again would announce a change of
    // the selection that changes nothing, and listeners that complete the selection on every
    // change would never come to rest.
    FdoPtr<FdoFilter> selectedMarkups(selection.getFilter(markupClass, true));
    for (const std::wstring& id : complete) {
        if (selectedMarkups) {
            try {
                CityObject markups(m_db, markupClass);
                FdoPtr<FdoFilter> byId(CityObject::CreateFilterByExternalID(id));
                FdoPtr<FdoFilter> selectedById(
                    FdoFilter::Combine(byId, FdoBinaryLogicalOperations_And, selectedMarkups));
                const std::int64_t all = markups.queryCount(byId);
                if (all > 0 && markups.queryCount(selectedById) == all)
                    continue;
            } catch (FdoException* e) {
                const FdoCaught caught(e);
            }
        }
        AddByExternalId(selection, markupClass, id);
    }
}

} // namespace orv
