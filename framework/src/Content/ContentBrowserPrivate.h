#pragma once

#include <QCoreApplication>
#include <QString>

// What the parts of the content browser (ContentBrowser*.cpp) share.
namespace orv::content_browser {

// The browser's texts, in the form's translation context.
inline QString BrowserTr(const char* text) {
    return QCoreApplication::translate("ContentBrowser", text);
}

} // namespace orv::content_browser
