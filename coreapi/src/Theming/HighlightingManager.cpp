/*
 * Works out the highlight colour of features and tells the graphics context when to redraw them.
 * Colours come from four sources, blended in a fixed order: themings, Mx highlighting, selection
 * and mouse-over. Setters change one source and then announce it, either by naming the affected
 * layers, whose colours the context can fetch through getColors, or by passing finished colours
 * for a few features. Which layers a class affects is read from a snapshot built from the
 * database, so it must be rebuilt when the layers or the database change.
 */
#include "svcoreapi/Theming/HighlightingManager.h"

#include "Theming/ClassLayers.h"

#include "svcoreapi/Data/FeatureSet.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Theming/Themings.h"

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"

#include <algorithm>

namespace orv {
namespace api {

namespace {

// Truncation toward zero of a channel that may exceed the byte range.
unsigned char Channel(float v) {
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
}

// The end of the run of entries of one class that starts at `it`.
HighlightColors::iterator RunEnd(HighlightColors& colors, HighlightColors::iterator it) {
    // Works because the map is ordered by class first, so the entries of one class are neighbours.
    // The largest class number is handled apart: adding 1 would wrap to a negative class, and the
    // search would land before the current run.
    const std::int16_t cls = it->first.classID();
    if (cls == 0x7fff)
        return colors.end();
    return colors.lower_bound(ObjectInfo(static_cast<std::int16_t>(cls + 1), 0));
}

} // namespace

HighlightingManager::HighlightingManager(IHighlightingContext* context,
                                         const std::shared_ptr<Database>& db,
                                         const std::shared_ptr<SelectionSet>& selection,
                                         const Color4B& selectionColor,
                                         const std::shared_ptr<Themings>& themings)
    : m_context(context), m_db(db), m_selection(selection), m_selectionColor(selectionColor),
      m_themings(themings) {
    // The selection's database takes precedence over the one passed in, so that layers and
    // selected features come from the same place.
    if (m_selection)
        m_db = m_selection->getDatabase();
    if (m_db)
        buildClassLayers();
}

HighlightingManager::HighlightingManager(const HighlightingManager& other) = default;
HighlightingManager& HighlightingManager::operator=(const HighlightingManager& other) = default;
HighlightingManager::~HighlightingManager() = default;

// Lays top over base. Only the base is faded by the top's alpha; the top's channels are added
// unscaled, so a sum can pass 255 and is clamped. With base red 200, top red 100 and top alpha
// 128, the result is 200 * 0.498 + 100 = 199.6, stored as 199.
Color4B HighlightingManager::CombineColors(const Color4B& base, const Color4B& top) {
    // An opaque top hides the base completely, so the arithmetic and its rounding are skipped.
    if (top.a() == 255)
        return Color4B(top.r(), top.g(), top.b(), 255);
    const float k = 0.003921569f;
    const float alpha = top.a() * k;
    const float keep = 1.0f - alpha;
    auto mix = [&](unsigned char b, unsigned char t) {
        return Channel((b * k * keep + t * k) * 255.0f);
    };
    return Color4B(mix(base.r(), top.r()), mix(base.g(), top.g()), mix(base.b(), top.b()),
                   Channel((base.a() * k * keep + alpha) * 255.0f));
}

// Colours passed in serve as the base and are overwritten in place. The order of the calls is the
// stacking order: a later source is blended over the earlier ones, so mouse-over ends up on top.
bool HighlightingManager::getColors(ColorMap& colors) {
    if (colors.empty())
        ORV_LOG_WARN("don't call HighlightingManager::getColors() with an empty color map");
    bool changed = updateThemingsColors(colors);
    // The call stands to the left of || so that it runs even when an earlier source has already
    // changed something.
    changed = updateMxThematicsColors(colors) || changed;
    changed = updateSelectedColors(colors) || changed;
    changed = updateMouseOverColors(colors) || changed;
    return changed;
}

// Tells whether no source can contribute a colour. The cheap map tests come first; themings and
// selection are asked only when those maps are empty.
bool HighlightingManager::isEmpty() const {
    if (!m_mouseOver.empty() || !m_mxObjects.empty() || !m_mxClasses.empty())
        return false;
    const bool noThemes = !m_themings || m_themings->isEmpty();
    const bool noSelection = !m_selection || m_selection->queryIsEmpty(-1);
    return noThemes && noSelection;
}

bool HighlightingManager::updateThemingsColors(ColorMap& colors) {
    return m_themings && m_themings->updateColors(colors);
}

bool HighlightingManager::updateMxThematicsColors(ColorMap& colors) {
    if (m_mxObjects.empty() && m_mxClasses.empty())
        return false;
    bool changed = false;
    for (auto& [object, color] : colors) {
        // A colour set for the object itself replaces the one of its class; the two are not
        // blended. With a red class and one green feature, that feature gets green alone over its
        // base.
        auto own = m_mxObjects.find(object);
        if (own != m_mxObjects.end()) {
            color = CombineColors(color, own->second);
            changed = true;
            continue;
        }
        auto cls = m_mxClasses.find(object.classID());
        if (cls != m_mxClasses.end()) {
            color = CombineColors(color, cls->second);
            changed = true;
        }
    }
    return changed;
}

// Handles the map class by class, since selected features are kept in one set per class. The ids
// of a run are intersected with that set in one go, and only the entries found in the result are
// blended.
bool HighlightingManager::updateSelectedColors(ColorMap& colors) {
    // A selection colour with alpha 0 is taken as switched off, which also saves the queries.
    if (!m_selection || m_selectionColor.a() == 0)
        return false;
    bool changed = false;
    for (auto it = colors.begin(); it != colors.end();) {
        const auto end = RunEnd(colors, it);
        const std::int16_t cls = it->first.classID();
        // The cast picks the const overload of getFeatureSet, whose result may be null; such a
        // class is passed over.
        std::shared_ptr<const FeatureSet> selected =
            static_cast<const SelectionSet&>(*m_selection).getFeatureSet(cls);
        if (selected) {
            std::vector<std::int64_t> ids;
            for (auto run = it; run != end; ++run)
                ids.push_back(run->first.featureID());
            FeatureSet run(m_selection->getDatabase(), cls, nullptr);
            FeedFromContainer<std::int64_t, std::vector<std::int64_t>> feed(&ids);
            run.combineFeatures(FeatureSet::Set, feed);
            run.combineSet(FeatureSet::Intersect, *selected);
            std::set<std::int64_t> hits;
            // The hits are collected into a std::set, so each entry of the run can be looked up by
            // its feature id.
            EnumerateIntoInsertContainer<std::int64_t, std::set<std::int64_t>> sink(&hits);
            run.queryFeatureIDs(sink, -1);
            for (auto entry = it; entry != end; ++entry) {
                if (hits.count(entry->first.featureID())) {
                    entry->second = CombineColors(entry->second, m_selectionColor);
                    changed = true;
                }
            }
        }
        // Moves on to the next class whether or not this one had a selection; the loop header has
        // no increment of its own.
        it = end;
    }
    return changed;
}

bool HighlightingManager::updateMouseOverColors(ColorMap& colors) {
    if (m_mouseOver.empty())
        return false;
    bool changed = false;
    for (auto& [object, color] : colors) {
        auto over = m_mouseOver.find(object);
        if (over != m_mouseOver.end()) {
            color = CombineColors(color, over->second);
            changed = true;
        }
    }
    return changed;
}

// Asks the context to recolour the layers that show the class; -1 stands for every layer. A class
// without layers in the snapshot causes no call.
void HighlightingManager::featuresChanged(std::int16_t classId) {
    if (!m_context)
        return;
    // Copied: the context may ask for colours while it recolours.
    const std::set<std::int64_t> layers = m_classLayers[classId];
    for (std::int64_t layer : layers)
        m_context->updateHighlighting(layer);
}

void HighlightingManager::featureChanged(std::int16_t classId, std::int64_t featureId) {
    if (!m_context)
        return;
    // Starts from a default colour and lets all sources blend over it, so the context receives the
    // finished colour and need not ask back.
    ColorMap colors{{ObjectInfo(classId, featureId), Color4B()}};
    getColors(colors);
    m_context->updateHighlighting(colors);
}

void HighlightingManager::setMouseOver(const ColorMap& colors) {
    if (colors == m_mouseOver)
        return;
    // After the swap, m_mouseOver holds the new colours and old the previous ones. This happens
    // before the context test, so the state is kept even when there is nothing to redraw.
    ColorMap old = colors;
    old.swap(m_mouseOver);
    if (!m_context)
        return;
    // The union of new and previous objects: the new ones gain the colour, the previous ones must
    // be redrawn without it. An object in both is entered once, as emplace keeps the first entry.
    ColorMap recolour;
    for (const auto& entry : m_mouseOver)
        recolour.emplace(entry.first, Color4B());
    for (const auto& entry : old)
        recolour.emplace(entry.first, Color4B());
    getColors(recolour);
    m_context->updateHighlighting(recolour);
}

void HighlightingManager::setMouseOver(const ObjectInfo& object, const Color4B& color) {
    setMouseOver(ColorMap{{object, color}});
}

void HighlightingManager::clearMouseOver() {
    setMouseOver(ColorMap());
}

void HighlightingManager::setSelectionColor(const Color4B& color) {
    if (color == m_selectionColor)
        return;
    m_selectionColor = color;
    if (m_selection)
        featuresChanged(-1);
}

void HighlightingManager::setSelectionSet(const std::shared_ptr<SelectionSet>& selection) {
    // The database and its layer snapshot are switched before the announcement, which looks up its
    // layers there. A null selection keeps the current database.
    m_selection = selection;
    if (m_selection)
        setDatabase(m_selection->getDatabase());
    featuresChanged(-1);
}

// Without a database the snapshot stays empty, not even holding the -1 entry, so featuresChanged
// then reaches no layer.
void HighlightingManager::setDatabase(const std::shared_ptr<Database>& db) {
    m_db = db;
    m_classLayers.clear();
    if (m_db)
        buildClassLayers();
}

// Must be called after layers are added, removed or given other classes; until then
// featuresChanged works from the old snapshot.
void HighlightingManager::generationLayersChanged() {
    if (m_db)
        buildClassLayers();
}

void HighlightingManager::setThemings(const std::shared_ptr<Themings>& themings) {
    m_themings = themings;
    featuresChanged(-1);
}

void HighlightingManager::addMxHighlighting(std::int16_t classId, const Color4B& color) {
    // emplace either finds the present colour or adds a default one, so a single lookup serves
    // both cases. Setting the same colour again causes no redraw.
    auto entry = m_mxClasses.emplace(classId, Color4B()).first;
    if (entry->second == color)
        return;
    entry->second = color;
    featuresChanged(classId);
}

void HighlightingManager::addMxHighlighting(std::int16_t classId,
                                            const std::vector<std::int64_t>& featureIds,
                                            const Color4B& color) {
    // Overwrites earlier colours of the same features. The class is announced once after the loop,
    // not once per feature.
    for (std::int64_t id : featureIds)
        m_mxObjects[ObjectInfo(classId, id)] = color;
    featuresChanged(classId);
}

// Removes the class colour only; colours given to single features of the class stay in force.
void HighlightingManager::removeMxHighlighting(std::int16_t classId) {
    if (m_mxClasses.erase(classId))
        featuresChanged(classId);
}

void HighlightingManager::removeMxHighlighting(std::int16_t classId,
                                               const std::vector<std::int64_t>& featureIds) {
    // A feature whose own colour is erased falls back to the colour of its class, if that has one.
    for (std::int64_t id : featureIds)
        m_mxObjects.erase(ObjectInfo(classId, id));
    featuresChanged(classId);
}

void HighlightingManager::clearMxHighlighting() {
    if (m_mxObjects.empty() && m_mxClasses.empty())
        return;
    m_mxObjects.clear();
    m_mxClasses.clear();
    featuresChanged(-1);
}

// Only stores the context. It is not asked to redraw, so current highlighting appears when it next
// fetches colours or a source changes.
void HighlightingManager::setGraphicsContext(IHighlightingContext* context) {
    m_context = context;
}

IHighlightingContext* HighlightingManager::getGraphicsContext() const {
    return m_context;
}

const std::shared_ptr<Database>& HighlightingManager::getDatabase() const {
    return m_db;
}

const HighlightingManager::ColorMap& HighlightingManager::getMouseOver() const {
    return m_mouseOver;
}

const std::shared_ptr<SelectionSet>& HighlightingManager::getSelectionSet() const {
    return m_selection;
}

const Color4B& HighlightingManager::getSelectionColor() const {
    return m_selectionColor;
}

const std::shared_ptr<Themings>& HighlightingManager::getThemings() const {
    return m_themings;
}

void HighlightingManager::buildClassLayers() {
    m_classLayers = ReadClassLayers(m_db);
}

} // namespace api
} // namespace orv
