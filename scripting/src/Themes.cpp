/*
 * Gives scripts a list of themes, either a copy of their own or the application's live list,
 * marked by m_shared. Changes to a copy touch just that copy. Changes to a live list go through
 * the themes panel if it shows this very list; otherwise the list is changed directly and the
 * active view is told to recolour the class.
 */
#include "svscript/Themes.h"

#include "svcore/runtime/Enumerate.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Widgets/Theming/ThemingModel.h"

namespace velm {
namespace js {

namespace {

// Wraps the themes in list order and skips null entries, so positions in the result can differ
// from those in the list.
class ThemeSink : public orv::IEnumerate<orv::Themings::Theme> {
public:
    bool Enumerate(const orv::Themings::Theme& theme) override {
        if (theme)
            themes.append(new ThemeType(theme));
        return true;
    }
    QVector<ThemeType*> themes;
};

// The themes panel's model of the active document when it works on the list: changes go
// through it, so that the panel lists them as the user's own.
std::shared_ptr<orv::ThemingModel> PanelOver(const orv::Themings& list) {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    orv::OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    std::shared_ptr<orv::ThemingModel> panel = document ? document->GetThemingModel() : nullptr;
    // The panel is matched by the list's address: a panel over another list with equal contents
    // does not count.
    return panel && panel->isBoundTo(&list) ? panel : nullptr;
}

// The active view colours the class anew (-1: every class).
void Recolour(std::int16_t classId) {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    orv::OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    if (const auto highlighting = view ? view->getHighlightingManager() : nullptr)
        highlighting->featuresChanged(classId);
}

} // namespace

Themes::Themes(const orv::Themings& themes) : m_themes(std::make_shared<orv::Themings>(themes)) {}

// A null list is replaced by an empty one, so the other methods can use m_themes without a test.
Themes::Themes(std::shared_ptr<orv::Themings> list)
    : m_themes(list ? std::move(list) : std::make_shared<orv::Themings>()), m_shared(true) {}

Themes::~Themes() = default;

QVector<ThemeType*> Themes::GetThemes() const {
    ThemeSink sink;
    m_themes->getThemes(sink);
    return sink.themes;
}

void Themes::AddTheme(ThemeType* theme) {
    if (!theme)
        return;
    const orv::Themings::Theme item = theme->GetThemingItem();
    // A copied list has no panel or view to inform, and a null item has no class to recolour.
    if (!m_shared || !item) {
        m_themes->addTheme(item);
        return;
    }
    if (const std::shared_ptr<orv::ThemingModel> panel = PanelOver(*m_themes)) {
        panel->addTheme(item);
        return;
    }
    m_themes->addTheme(item);
    // The refresh comes before the recolouring, so that the view asks for colours the theme has
    // already worked out. A disabled theme skips it.
    if (item->enabled())
        item->refresh();
    Recolour(item->classID());
}

void Themes::RemoveTheme(int id) {
    // An unknown ID gives a null theme, which removeItem ignores.
    removeItem(m_themes->getThemeById(id));
}

void Themes::RemoveTheme(ThemeType* theme) {
    if (theme)
        removeItem(theme->GetThemingItem());
}

void Themes::removeItem(const orv::Themings::Theme& theme) {
    if (!theme)
        return;
    if (!m_shared) {
        m_themes->removeTheme(theme);
        return;
    }
    const std::shared_ptr<orv::ThemingModel> panel = PanelOver(*m_themes);
    // The ID must survive the cut to 32 bits: 4294967297 would turn into 1 and could hit another
    // row. The list must also hold this same theme under that ID; otherwise the direct removal
    // below is used.
    const std::int64_t id = theme->uniqueID();
    // The panel finds its rows by the id's low 32 bits.
    if (panel && id >= 0 && id <= 0xFFFFFFFFll && m_themes->getThemeById(id) == theme) {
        panel->removeThemeById(static_cast<std::uint32_t>(id));
        return;
    }
    m_themes->removeTheme(theme);
    // The caller's pointer still holds the theme after its removal, so its class ID can be read
    // here.
    Recolour(theme->classID());
}

ThemeType* Themes::GetTheme(int id) const {
    const orv::Themings::Theme theme = m_themes->getThemeById(id);
    return theme ? new ThemeType(theme) : nullptr;
}

bool Themes::IsEmpty() const {
    return m_themes->isEmpty();
}

} // namespace js
} // namespace velm
