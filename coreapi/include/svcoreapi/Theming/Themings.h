#pragma once

#include "svcoreapi/SvCoreApiExport.h"
#include "svcoreapi/Theming/IHighlighting.h"

#include "svcore/runtime/Enumerate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class Database;
class ThemingItem;

// The themes of one model, per feature class in priority order (lower first), with unique
// names. Copies share the theme objects. Changed on one thread; updateColors may run where
// the graphics context asks.
class SVCOREAPI_EXPORT Themings {
public:
    using Theme = std::shared_ptr<ThemingItem>;

    Themings();
    Themings(const Themings& other);
    Themings& operator=(const Themings& other);
    ~Themings();

    void clear();
    // Gives a theme without priority the next one, and makes its name unique.
    void addTheme(const Theme& theme);
    void removeTheme(const Theme& theme);
    void removeThemeByID(std::int64_t id);
    void removeThemeByName(const std::wstring& name);
    // Exchanges the priorities of two themes of the list; a theme not in it is ignored.
    void swapPriorities(const Theme& a, const Theme& b);
    Theme getThemeById(std::int64_t id) const;
    Theme getThemeByName(const std::wstring& name) const;
    void getThemes(IEnumerate<Theme>& sink) const;
    // One result per id, null for an id without a theme.
    void getThemesByIds(IEnumerate<Theme>& sink, const std::vector<std::int64_t>& ids) const;
    // True when no theme is enabled.
    bool isEmpty() const;
    std::uint32_t maxPriority() const;
    // Appends or counts up " (n)" until the name is free; true when it was free already.
    bool ensureUniqueName(std::wstring& name) const;
    // Lays the colour of the first theme (by priority) that colours an object under the
    // object's colour; true when a colour changed.
    bool updateColors(HighlightColors& colors) const;
    // Features of a class (negative: of any class) changed: the value cache reloads them.
    void onFeaturesChanged(std::int16_t classId);
    void onFeatureChanged(std::int16_t classId, std::int64_t featureId);

private:
    std::shared_ptr<Database> getDatabase() const;
    bool hasActiveItems(std::int16_t classId) const;
    // The class list that holds the theme (by unique id), or null.
    std::vector<Theme>* listOf(const Theme& theme);
    static void sort(std::vector<Theme>& list);

    std::map<std::int16_t, std::vector<Theme>> m_themes;
};

} // namespace orv
