/*
 * Keeps a selection over a city model as one FeatureSet per feature class, created on demand and
 * only for classes marked selectable. The combining methods choose which sets an operation touches
 * and leave the work within a class to its FeatureSet, while the queries walk the held sets and
 * merge their answers. The combining methods make their edits inside changing, which puts one
 * notification before and one after. A negative class id stands for all classes where a method
 * accepts one. The mutex is recursive because locked methods call one another, as toggleFeature
 * does with queryContains.
 */
#include "svcoreapi/Data/SelectionSet.h"

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"

#include "Fdo/FdoIDisposable.h"

#include <vector>

namespace orv {
namespace api {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Pairs the bare feature ids a FeatureSet reports with their class id. The sink's answer is
// returned unchanged, so its wish to stop reaches the running query. It holds only a reference to
// the sink and must not outlive it.
class PairIds : public IEnumerate<std::int64_t> {
public:
    PairIds(IEnumerate<SelectionSet::ClassFeatureID>& sink, std::int16_t classId)
        : m_sink(sink), m_classId(classId) {}
    bool Enumerate(const std::int64_t& id) override {
        return m_sink.Enumerate(SelectionSet::ClassFeatureID(m_classId, id));
    }

private:
    IEnumerate<SelectionSet::ClassFeatureID>& m_sink;
    std::int16_t m_classId;
};

// Counts what the sink is handed up to the limit left; a negative limit has no end.
std::int64_t Remaining(std::int64_t limit, std::int64_t counted) {
    // With a limit of 10 and 4 counted, 6 are left. The callers stop once Reached is true, so a
    // real limit never drops below zero here and turns into "no end".
    return limit < 0 ? -1 : limit - counted;
}

bool Reached(std::int64_t limit, std::int64_t counted) {
    return limit >= 0 && counted >= limit;
}

} // namespace

// No reference is added to baseFilter, yet the destructor releases one, so the caller's reference
// passes to this object. Without a database no class starts out selectable.
SelectionSet::SelectionSet(const std::shared_ptr<Database>& db, FdoFilter* baseFilter)
    : m_db(db), m_baseFilter(baseFilter) {
    if (!m_db)
        return;
    const fdo::DatabaseDef& schema = m_db->Schema();
    // A class id is the class's index in the schema held in 16 bits, so indexes above 32767 cannot
    // be used.
    for (int i = 0; i < schema.Count() && i <= 0x7fff; ++i) {
        const int tag = schema[i].Tag();
        // Tag 201 gets in and tag 200 does not; 104 is the one lower tag accepted.
        if (tag > 200 || tag == 104)
            m_selectable.insert(static_cast<std::int16_t>(i));
    }
}

SelectionSet::~SelectionSet() {
    m_sets.clear();
    FDO_SAFE_RELEASE(m_baseFilter);
}

std::shared_ptr<FeatureSet> SelectionSet::makeFeatureSet(std::int16_t classId) const {
    // Each set gets a filter reference of its own. Sets are handed out as shared pointers and may
    // live longer than this selection, whose destructor gives up its own reference.
    return std::make_shared<FeatureSet>(m_db, classId, FdoSafeAddRef(m_baseFilter));
}

// Runs an edit between the two notifications. Callers hold the lock throughout, so a hook on the
// same thread may call back into the selection. An edit spanning several classes belongs in one
// call, or listeners would be told once per class.
template <class Change> void SelectionSet::changing(std::int16_t classId, Change change) {
    signalSelectionWillChange(classId);
    change();
    signalSelectionHasChanged(classId);
}

// For one class the visitor runs at most once and its result is ignored. For a negative id it runs
// over the held sets until it returns false. A class without a set is not visited, so callers keep
// their starting value.
template <class Visit> void SelectionSet::eachMatching(std::int16_t classId, Visit visit) const {
    if (classId >= 0) {
        auto it = m_sets.find(classId);
        if (it != m_sets.end())
            visit(it->first, *it->second);
        return;
    }
    for (const auto& [id, set] : m_sets)
        if (!visit(id, *set))
            return;
}

std::shared_ptr<Database> SelectionSet::getDatabase() const {
    return m_db;
}

std::shared_ptr<const FeatureSet> SelectionSet::getFeatureSet(std::int16_t classId) const {
    Lock lock(m_mutex);
    auto it = m_sets.find(classId);
    return it == m_sets.end() ? nullptr : it->second;
}

std::shared_ptr<FeatureSet> SelectionSet::getFeatureSet(std::int16_t classId, bool create) {
    Lock lock(m_mutex);
    auto it = m_sets.find(classId);
    // A set already held is returned even when create is false. A new one needs both create and a
    // selectable class, so callers must expect null unless they have checked both.
    if (it != m_sets.end())
        return it->second;
    if (!create || !isSelectableClassID(classId))
        return nullptr;
    std::shared_ptr<FeatureSet> set = makeFeatureSet(classId);
    m_sets[classId] = set;
    return set;
}

void SelectionSet::getUsedClassIDs(IEnumerate<std::int16_t>& sink) const {
    Lock lock(m_mutex);
    for (const auto& entry : m_sets)
        if (!sink.Enumerate(entry.first))
            return;
}

void SelectionSet::getSelectableClassIDs(IEnumerate<std::int16_t>& sink) const {
    Lock lock(m_mutex);
    for (std::int16_t id : m_selectable)
        if (!sink.Enumerate(id))
            return;
}

bool SelectionSet::isSelectableClassID(std::int16_t classId) const {
    Lock lock(m_mutex);
    return m_selectable.count(classId) != 0;
}

void SelectionSet::setSelectableClassIDs(IEnumeration<std::int16_t>& classIds) {
    Lock lock(m_mutex);
    m_selectable.clear();
    for (std::int16_t id; classIds.Next(id);)
        m_selectable.insert(id);
    // Ids are collected first, because erasing from m_sets inside the loop over it would
    // invalidate the iterator in use.
    std::vector<std::int16_t> dropped;
    for (const auto& entry : m_sets)
        if (!m_selectable.count(entry.first))
            dropped.push_back(entry.first);
    // Sets of classes no longer selectable are dropped, so that m_sets holds no class outside
    // m_selectable. Each drop is announced for its own class.
    for (std::int16_t id : dropped)
        changing(id, [&] { m_sets.erase(id); });
    signalSelectableClassIDsHaveChanged();
}

void SelectionSet::setSelectableClassID(std::int16_t classId, bool selectable) {
    Lock lock(m_mutex);
    if (selectable) {
        m_selectable.insert(classId);
    } else {
        m_selectable.erase(classId);
        // The selection hooks run only if the class really had a set to lose; the signal below is
        // sent in either case.
        if (m_sets.count(classId))
            changing(classId, [&] { m_sets.erase(classId); });
    }
    signalSelectableClassIDsHaveChanged();
}

void SelectionSet::clear(std::int16_t classId) {
    Lock lock(m_mutex);
    if (classId >= 0) {
        if (m_sets.count(classId))
            changing(classId, [&] { m_sets.erase(classId); });
    } else if (!m_sets.empty()) {
        // Passes the negative id on to the hooks, telling them that all classes are affected. An
        // already empty selection sends nothing.
        changing(classId, [&] { m_sets.clear(); });
    }
}

void SelectionSet::addAllFeatures(std::int16_t classId) {
    Lock lock(m_mutex);
    if (!isSelectableClassID(classId))
        return;
    changing(classId, [&] { getFeatureSet(classId, true)->addAllFeatures(); });
}

void SelectionSet::invert(std::int16_t classId) {
    Lock lock(m_mutex);
    changing(classId, [&] {
        // The loop runs over a copy, so its iterators stay valid even if m_selectable changes
        // during the work. A class without a set gets a new one before it is inverted.
        const std::set<std::int16_t> selectable = m_selectable;
        for (std::int16_t id : selectable)
            if (classId < 0 || id == classId)
                getFeatureSet(id, true)->invert();
    });
}

void SelectionSet::combineFeature(OperationType op, std::int16_t classId, std::int64_t featureId) {
    // Wraps the single id as a sequence of one, so the rules for Set and for selectable classes
    // stay in combineFeatures.
    FeedFromObject<std::int64_t> one(&featureId);
    combineFeatures(op, classId, one);
}

void SelectionSet::combineFeatures(OperationType op, std::int16_t classId,
                                   IEnumeration<std::int64_t>& featureIds) {
    Lock lock(m_mutex);
    // Set replaces the whole selection, not just this class: everything is cleared, then the ids
    // are added. The clear sends its own pair of notifications ahead of those for the adding.
    if (op == FeatureSet::Set) {
        clear(-1);
        op = FeatureSet::Add;
    }
    std::shared_ptr<FeatureSet> set;
    if (op == FeatureSet::Add) {
        if (!isSelectableClassID(classId))
            return;
        set = getFeatureSet(classId, true);
    } else {
        // Other operations never create a set: a class with nothing selected has nothing to remove
        // or intersect.
        set = getFeatureSet(classId, false);
    }
    if (!set)
        return;
    changing(classId, [&] { set->combineFeatures(op, featureIds); });
}

void SelectionSet::combineFeatures(OperationType op, IEnumeration<ClassFeatureID>& features) {
    Lock lock(m_mutex);
    // Cleared once here and turned into Add. Passing Set on to the call for each class would make
    // every class wipe out the one before it.
    if (op == FeatureSet::Set) {
        clear(-1);
        op = FeatureSet::Add;
    }
    // The input can be read only in one pass, so it is grouped first. The pairs (3,10), (5,7),
    // (3,11) become 3: {10, 11} and 5: {7}, giving two calls and one pair of notifications for
    // each.
    std::map<std::int16_t, std::vector<std::int64_t>> byClass;
    for (ClassFeatureID feature; features.Next(feature);)
        byClass[feature.first].push_back(feature.second);
    for (const auto& [classId, ids] : byClass) {
        FeedFromContainer<std::int64_t, std::vector<std::int64_t>> feed(&ids);
        combineFeatures(op, classId, feed);
    }
}

void SelectionSet::combineFilter(OperationType op, FdoFilter* filter, std::int16_t classId) {
    Lock lock(m_mutex);
    if (op == FeatureSet::Set) {
        clear(-1);
        op = FeatureSet::Add;
    }
    changing(classId, [&] {
        const std::set<std::int16_t> selectable = m_selectable;
        for (std::int16_t id : selectable) {
            if (classId >= 0 && id != classId)
                continue;
            // Only Add creates missing sets. For the other operations getFeatureSet returns null
            // for a class without a set, and the class is skipped.
            if (std::shared_ptr<FeatureSet> set = getFeatureSet(id, op == FeatureSet::Add))
                set->combineFilter(op, filter);
        }
    });
}

void SelectionSet::combineExtent(OperationType op, const BBox<2, double>& box,
                                 FdoSpatialOperations spatialOp) {
    Lock lock(m_mutex);
    if (op == FeatureSet::Set) {
        clear(-1);
        op = FeatureSet::Add;
    }
    // A box can touch any selectable class, so the hooks get -1 and run once around the whole
    // loop.
    changing(-1, [&] {
        const std::set<std::int16_t> selectable = m_selectable;
        for (std::int16_t id : selectable)
            if (std::shared_ptr<FeatureSet> set = getFeatureSet(id, op == FeatureSet::Add))
                set->combineExtent(op, box, spatialOp);
    });
}

void SelectionSet::combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                                        FdoSpatialOperations spatialOp) {
    Lock lock(m_mutex);
    if (op == FeatureSet::Set) {
        clear(-1);
        op = FeatureSet::Add;
    }
    // Same scheme as combineExtent, with the geometry test left to each FeatureSet.
    changing(-1, [&] {
        const std::set<std::int16_t> selectable = m_selectable;
        for (std::int16_t id : selectable)
            if (std::shared_ptr<FeatureSet> set = getFeatureSet(id, op == FeatureSet::Add))
                set->combineSpatialFilter(op, geometry, spatialOp);
    });
}

void SelectionSet::combineSet(OperationType op, const SelectionSet& other) {
    Lock lock(m_mutex);
    // The other's sets as they are now; a selection combined with itself works on copies.
    Sets theirs;
    for (const auto& [id, set] : other.m_sets)
        theirs[id] = &other == this ? std::make_shared<FeatureSet>(*set) : set;
    // Names a single class for the hooks when only one can be affected, else -1. An empty
    // selection combined with one holding just class 5 reports 5; {5} combined with {5, 7} reports
    // -1.
    std::int16_t hookId = -1;
    if (m_sets.empty() && theirs.size() == 1)
        hookId = theirs.begin()->first;
    else if (m_sets.size() == 1 && theirs.empty())
        hookId = m_sets.begin()->first;
    else if (m_sets.size() == 1 && theirs.size() == 1 &&
             m_sets.begin()->first == theirs.begin()->first)
        hookId = m_sets.begin()->first;
    changing(hookId, [&] {
        switch (op) {
        case FeatureSet::Set:
        case FeatureSet::Add:
            // Clearing is harmless to the source even when a selection is set to itself, because
            // theirs holds shared pointers to copies made beforehand.
            if (op == FeatureSet::Set)
                m_sets.clear();
            for (const auto& [id, set] : theirs)
                if (isSelectableClassID(id))
                    getFeatureSet(id, true)->combineSet(op, *set);
            break;
        case FeatureSet::Remove:
            for (const auto& [id, set] : theirs)
                if (std::shared_ptr<FeatureSet> mine = getFeatureSet(id, false))
                    mine->combineSet(FeatureSet::Remove, *set);
            break;
        case FeatureSet::Intersect:
            for (auto it = m_sets.begin(); it != m_sets.end();) {
                auto match = theirs.find(it->first);
                if (match == theirs.end()) {
                    // A class absent from the other selection has an empty intersection, so its
                    // whole set goes. erase returns the next element, which is why the loop header
                    // does not advance.
                    it = m_sets.erase(it);
                } else {
                    it->second->combineSet(FeatureSet::Intersect, *match->second);
                    ++it;
                }
            }
            break;
        default:
            ORV_LOG_ERROR("invalid set operation used: " << static_cast<int>(op));
            break;
        }
    });
}

void SelectionSet::toggleFeature(std::int16_t classId, std::int64_t featureId) {
    Lock lock(m_mutex);
    if (!isSelectableClassID(classId))
        return;
    combineFeature(queryContains(classId, featureId) ? FeatureSet::Remove : FeatureSet::Add,
                   classId, featureId);
}

FdoFilter* SelectionSet::getFilter(std::int16_t classId, bool withBaseFilter) const {
    Lock lock(m_mutex);
    auto it = m_sets.find(classId);
    return it == m_sets.end() ? nullptr : it->second->getFilter(withBaseFilter);
}

bool SelectionSet::queryIsEmpty(std::int16_t classId) const {
    Lock lock(m_mutex);
    bool empty = true;
    eachMatching(classId, [&](std::int16_t, const FeatureSet& set) {
        // Returning the flag continues the walk while sets are empty and ends it at the first one
        // with content. With no sets the answer stays true.
        empty = set.queryIsEmpty();
        return empty;
    });
    return empty;
}

bool SelectionSet::queryContains(std::int16_t classId, std::int64_t featureId) const {
    Lock lock(m_mutex);
    auto it = m_sets.find(classId);
    return it != m_sets.end() && it->second->queryContains(featureId);
}

bool SelectionSet::queryContainsOnly(std::int16_t classId, std::int64_t featureId) const {
    Lock lock(m_mutex);
    if (!m_sets.count(classId))
        return false;
    // Other classes may still hold sets, provided they are empty. With feature 10 selected in
    // class 3 and an empty set for class 5, (3, 10) gives true.
    for (const auto& [id, set] : m_sets) {
        if (id == classId ? !set->queryContainsOnly(featureId) : !set->queryIsEmpty())
            return false;
    }
    return true;
}

std::int64_t SelectionSet::queryCount(std::int16_t classId, std::int64_t limit) const {
    Lock lock(m_mutex);
    std::int64_t total = 0;
    eachMatching(classId, [&](std::int16_t, const FeatureSet& set) {
        // The limit is shared by all classes: with 10 allowed and 7 found in the first set, the
        // second is asked for at most 3.
        total += set.queryCount(Remaining(limit, total));
        return !Reached(limit, total);
    });
    return total;
}

std::int64_t SelectionSet::queryClassFeatureIDs(IEnumerate<ClassFeatureID>& sink,
                                                std::int16_t classId, std::int64_t limit) const {
    Lock lock(m_mutex);
    std::int64_t total = 0;
    eachMatching(classId, [&](std::int16_t id, const FeatureSet& set) {
        PairIds pairs(sink, id);
        total += set.queryFeatureIDs(pairs, Remaining(limit, total));
        return !Reached(limit, total);
    });
    return total;
}

std::int64_t SelectionSet::queryFeatures(IEnumerate<ClassRow>& sink, std::int16_t classId,
                                         std::int64_t limit) const {
    Lock lock(m_mutex);
    std::int64_t total = 0;
    eachMatching(classId, [&](std::int16_t, const FeatureSet& set) {
        total += set.queryFeatures(sink, Remaining(limit, total));
        return !Reached(limit, total);
    });
    return total;
}

BBox<2, double> SelectionSet::queryExtent(std::int16_t classId) const {
    Lock lock(m_mutex);
    BBox<2, double> box;
    eachMatching(classId, [&](std::int16_t, const FeatureSet& set) {
        box.extend(set.queryExtent());
        return true;
    });
    return box;
}

void SelectionSet::queryRefresh(std::int16_t classId) {
    Lock lock(m_mutex);
    changing(classId, [&] {
        for (auto& [id, set] : m_sets)
            if (classId < 0 || id == classId)
                set->queryRefresh();
    });
}

std::wstring SelectionSet::prettyPrint() const {
    std::wstring text = L"Selection set:\n";
    for (const auto& entry : m_sets)
        text += L"\t" + entry.second->prettyPrint() + L"\n";
    return text;
}

// The argument is the class being changed, or a negative value when the change may reach several
// classes.
void SelectionSet::signalSelectionWillChange(std::int16_t) {}

void SelectionSet::signalSelectionHasChanged(std::int16_t) {}

void SelectionSet::signalSelectableClassIDsHaveChanged() {}

} // namespace api
} // namespace orv
