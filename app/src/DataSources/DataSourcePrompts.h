#pragma once

// What the data-source panel's files share to ask the user: boxes and own dialogs through the
// prompt service, and the wait cursor around synchronous work.

#include <cstdint>

#include <QApplication>
#include <QDialog>
#include <QString>

#include "svcore/runtime/UiPrompt.h"

namespace orv {
namespace dsprompt {

inline std::uint32_t Ask(UiPrompt::Icon icon, const QString& title, const QString& text,
                         std::uint32_t buttons, std::uint32_t defaultButton, QWidget* parent) {
    UiPrompt::Message request;
    request.icon = icon;
    request.title = title.toStdWString();
    request.text = text.toStdWString();
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.parent = parent;
    return UiPrompt::Ask(request);
}

// The dialog's result; 0 when it was rejected.
inline std::intptr_t RunDialog(QDialog& dialog, const char* className) {
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = className;
    return UiPrompt::Current()->dialog(request);
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace dsprompt
} // namespace orv
