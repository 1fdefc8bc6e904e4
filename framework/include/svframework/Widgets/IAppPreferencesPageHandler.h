#pragma once

#include <QString>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// What the preferences dialog asks of each of its pages. A page is a widget (its window title
// names it in the dialog's list) that also implements this interface. The dialog loads a page
// once when it is added; OK validates every page and then saves every page; Reset resets every
// page; Cancel calls nothing.
class SVFRAMEWORK_EXPORT IAppPreferencesPageHandler {
public:
    virtual ~IAppPreferencesPageHandler() = default;

    // True when the page's values may be saved; otherwise the page may put a text for the user
    // into the message.
    virtual bool validate(QString& message) = 0;
    // Writes the page's values to their store; true on success.
    virtual bool save() = 0;
    // Fills the page's editors from the current values.
    virtual void load() = 0;
    // Puts the page's values back to their defaults.
    virtual void reset() = 0;
};

} // namespace orv
