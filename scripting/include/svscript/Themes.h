#pragma once

#include <memory>

#include <QObject>
#include <QVector>

#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"
#include "svscript/ThemeType.h"

namespace orv {
class ThemingItem;
class Themings;
} // namespace orv

namespace velm {
namespace js {

// A list of themes as scripts see it. Made over a list (the application hands out the active
// view's own), it works on that list: a theme a script adds or removes is one the view colours
// with and the themes panel lists, as when the user adds it there. Made from a const list, it
// is a copy that shares that list's themes: changing a theme reaches everyone who holds it,
// adding or removing themes changes only the copy.
class SVSCRIPT_EXPORT Themes : public ObjectWrapper<Themes, QObject> {
    Q_OBJECT
    Q_PROPERTY(QVector<ThemeType*> Themes READ GetThemes)

public:
    explicit Themes(const orv::Themings& themes);
    explicit Themes(std::shared_ptr<orv::Themings> list);
    ~Themes() override;

    const orv::Themings& themings() const { return *m_themes; }

    // In list order: ascending class id, then each class's priority order.
    virtual QVector<ThemeType*> GetThemes() const;

public slots:
    // Null is ignored.
    virtual void AddTheme(ThemeType* theme);
    virtual void RemoveTheme(int id);
    virtual void RemoveTheme(ThemeType* theme);
    virtual ThemeType* GetTheme(int id) const;
    virtual bool IsEmpty() const;

private:
    void removeItem(const std::shared_ptr<orv::ThemingItem>& theme);

    std::shared_ptr<orv::Themings> m_themes;
    // Over a list that others use (not a copy of one).
    bool m_shared = false;
};

} // namespace js
} // namespace velm
