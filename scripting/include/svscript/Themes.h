#pragma once

#include <memory>

#include <QObject>
#include <QVector>

#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"
#include "svscript/ThemeType.h"

namespace orv {
class Themings;
}

namespace velm {
namespace js {

// A list of themes as scripts see it: a copy of the list it was made from that shares that
// list's themes. Changing a theme reaches everyone who holds it; adding or removing themes
// changes only this copy.
class SVSCRIPT_EXPORT Themes : public ObjectWrapper<Themes, QObject> {
    Q_OBJECT
    Q_PROPERTY(QVector<ThemeType*> Themes READ GetThemes)

public:
    explicit Themes(const orv::Themings& themes);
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
    std::shared_ptr<orv::Themings> m_themes;
};

} // namespace js
} // namespace velm
