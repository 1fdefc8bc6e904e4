#include "svscript/Themes.h"

#include "svcore/runtime/Enumerate.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"

namespace velm {
namespace js {

namespace {

class ThemeSink : public orv::IEnumerate<orv::Themings::Theme> {
public:
    bool Enumerate(const orv::Themings::Theme& theme) override {
        if (theme)
            themes.append(new ThemeType(theme));
        return true;
    }
    QVector<ThemeType*> themes;
};

} // namespace

Themes::Themes(const orv::Themings& themes) : m_themes(std::make_shared<orv::Themings>(themes)) {}

Themes::~Themes() = default;

QVector<ThemeType*> Themes::GetThemes() const {
    ThemeSink sink;
    m_themes->getThemes(sink);
    return sink.themes;
}

void Themes::AddTheme(ThemeType* theme) {
    if (theme)
        m_themes->addTheme(theme->GetThemingItem());
}

void Themes::RemoveTheme(int id) {
    m_themes->removeThemeByID(id);
}

void Themes::RemoveTheme(ThemeType* theme) {
    if (theme)
        m_themes->removeTheme(theme->GetThemingItem());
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
