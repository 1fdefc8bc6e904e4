/*
 * Keeps themes in lists grouped by class id and uses them to recolour highlighted objects. Each
 * list is held in ascending priority, which addTheme and swapPriorities restore by sorting after a
 * change. maxPriority reads just the last entry of a list and updateColors takes the first enabled
 * theme that yields a colour, so both rest on that order. The change notices go on to the shared
 * cache, with a database found through the themes.
 */
#include "svcoreapi/Theming/Themings.h"

#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"

#include "svcore/runtime/DataArray.h"
#include "svcore/text/StringUtils.h"

#include <algorithm>

namespace orv {

namespace {

// A colour counts as missing when all four channels are zero, so black with a non-zero alpha is
// still a colour.
bool IsEmptyColor(const Color4B& c) {
    return c.r() == 0 && c.g() == 0 && c.b() == 0 && c.a() == 0;
}

} // namespace

Themings::Themings() = default;
Themings::Themings(const Themings& other) = default;
Themings& Themings::operator=(const Themings& other) = default;
Themings::~Themings() = default;

void Themings::sort(std::vector<Theme>& list) {
    std::sort(list.begin(), list.end(), [](const Theme& a, const Theme& b) {
        if (a->priority() != b->priority())
            return a->priority() < b->priority();
        // Equal priorities fall back to the address, which gives distinct themes a fixed order.
        // std::less can order pointers to unrelated objects, where a plain < gives no such
        // guarantee.
        return std::less<ThemingItem*>()(a.get(), b.get());
    });
}

// Matches by unique id across all lists instead of trusting the class id. The result points into
// m_themes and must not be kept past the removal of that entry.
std::vector<Themings::Theme>* Themings::listOf(const Theme& theme) {
    if (!theme)
        return nullptr;
    for (auto& [cls, list] : m_themes)
        for (const Theme& t : list)
            if (t->uniqueID() == theme->uniqueID())
                return &list;
    return nullptr;
}

void Themings::clear() {
    m_themes.clear();
}

void Themings::addTheme(const Theme& theme) {
    if (!theme)
        return;
    // Priority 0 means none was assigned: with 4 as the highest in use the theme gets 5, and in an
    // empty collection it gets 1.
    if (theme->priority() == 0)
        theme->setPriority(maxPriority() + 1);
    // Has to run before the theme enters the map, or its own name would count as taken.
    std::wstring name = theme->name();
    if (!ensureUniqueName(name))
        theme->setName(name);
    std::vector<Theme>& list = m_themes[theme->classID()];
    list.push_back(theme);
    sort(list);
}

void Themings::removeTheme(const Theme& theme) {
    if (!theme)
        return;
    // Looked up by unique id wherever it sits, in case its class changed since it was added.
    for (auto it = m_themes.begin(); it != m_themes.end();) {
        std::vector<Theme>& list = it->second;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [&](const Theme& t) { return t->uniqueID() == theme->uniqueID(); }),
            list.end());
        // Drops a class whose list ran empty. erase hands back the next entry, because an erased
        // iterator can't be advanced.
        it = list.empty() ? m_themes.erase(it) : std::next(it);
    }
}

void Themings::removeThemeByID(std::int64_t id) {
    if (Theme theme = getThemeById(id))
        removeTheme(theme);
}

void Themings::removeThemeByName(const std::wstring& name) {
    if (Theme theme = getThemeByName(name))
        removeTheme(theme);
}

void Themings::swapPriorities(const Theme& a, const Theme& b) {
    std::vector<Theme>* listA = listOf(a);
    std::vector<Theme>* listB = listOf(b);
    if (!listA || !listB)
        return;
    // With priorities 2 and 5, a ends at 5 and b at 2. Both lists are then sorted again; if the
    // themes share a class, that is the same list twice.
    const std::uint32_t priority = a->priority();
    a->setPriority(b->priority());
    b->setPriority(priority);
    sort(*listA);
    sort(*listB);
}

Themings::Theme Themings::getThemeById(std::int64_t id) const {
    for (const auto& [cls, list] : m_themes)
        for (const Theme& t : list)
            if (t->uniqueID() == id)
                return t;
    return nullptr;
}

Themings::Theme Themings::getThemeByName(const std::wstring& name) const {
    for (const auto& [cls, list] : m_themes)
        for (const Theme& t : list)
            if (t->name() == name)
                return t;
    return nullptr;
}

void Themings::getThemes(IEnumerate<Theme>& sink) const {
    for (const auto& [cls, list] : m_themes)
        for (const Theme& t : list)
            if (!sink.Enumerate(t))
                return;
}

void Themings::getThemesByIds(IEnumerate<Theme>& sink, const std::vector<std::int64_t>& ids) const {
    // An id without a theme reaches the sink as a null pointer.
    for (std::int64_t id : ids)
        sink.Enumerate(getThemeById(id));
}

// Disabled themes don't count, so a collection holding nothing but those is reported as empty.
bool Themings::isEmpty() const {
    for (const auto& [cls, list] : m_themes)
        for (const Theme& t : list)
            if (t->enabled())
                return false;
    return true;
}

std::uint32_t Themings::maxPriority() const {
    std::uint32_t highest = 0;
    // The last entry has the highest priority of its list, so one look per class is enough.
    for (const auto& [cls, list] : m_themes)
        if (!list.empty())
            highest = std::max(highest, list.back()->priority());
    return highest;
}

// addTheme takes false to mean that name was changed and must be written back to the theme.
bool Themings::ensureUniqueName(std::wstring& name) const {
    std::vector<std::wstring> names;
    for (const auto& [cls, list] : m_themes)
        for (const Theme& t : list)
            names.push_back(t->name());
    return StringUtils::IsNameUnique(IDataArray<const std::wstring>(names), name);
}

bool Themings::hasActiveItems(std::int16_t classId) const {
    auto it = m_themes.find(classId);
    if (it == m_themes.end())
        return false;
    for (const Theme& t : it->second)
        if (t->enabled())
            return true;
    return false;
}

bool Themings::updateColors(HighlightColors& colors) const {
    bool changed = false;
    for (auto it = colors.begin(); it != colors.end();) {
        const std::int16_t cls = it->first.classID();
        // The run of keys for this class ends at the first key not before (cls + 1, 0). 0x7fff is
        // the largest 16-bit value and has no successor, so its run ends with the map.
        const auto end =
            cls == 0x7fff ? colors.end()
                          : colors.lower_bound(ObjectInfo(static_cast<std::int16_t>(cls + 1), 0));
        if (!hasActiveItems(cls)) {
            it = end;
            continue;
        }
        // This lookup can't miss, since hasActiveItems has just found the class.
        const std::vector<Theme>& list = m_themes.find(cls)->second;
        for (; it != end; ++it) {
            for (const Theme& t : list) {
                if (!t->enabled())
                    continue;
                const Color4B color = t->getColor(it->first);
                if (!IsEmptyColor(color)) {
                    it->second = api::HighlightingManager::CombineColors(it->second, color);
                    changed = true;
                    // The first theme with a colour wins: if priorities 1 and 2 both offer one,
                    // just that of 1 is combined with the present colour.
                    break;
                }
            }
        }
    }
    return changed;
}

std::shared_ptr<Database> Themings::getDatabase() const {
    for (const auto& [cls, list] : m_themes)
        for (const Theme& t : list)
            if (t->getDatabase())
                return t->getDatabase();
    return nullptr;
}

void Themings::onFeaturesChanged(std::int16_t classId) {
    std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache();
    std::shared_ptr<Database> db = getDatabase();
    if (cache && db)
        cache->reloadClass(db, classId);
}

void Themings::onFeatureChanged(std::int16_t classId, std::int64_t featureId) {
    std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache();
    std::shared_ptr<Database> db = getDatabase();
    if (cache && db)
        cache->reloadFeature(db, classId, featureId);
}

} // namespace orv
