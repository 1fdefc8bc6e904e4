#pragma once

#include <array>
#include <memory>
#include <string>

#include <QCursor>
#include <QImage>
#include <QList>

#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/SvNavUiExport.h"

class QObject;
class QTranslator;

namespace orv {

// The navigation component's cursors, texture images and translated strings, read from the
// resources compiled into this library under ":/Orbitra/". The view renderer owns one and
// forwards the overlay renderer's requests to it.
class SVNAVUI_EXPORT OrvResources {
public:
    // Loads the cursors and the string catalogue, and installs the catalogue of the navigation
    // dialogs into the application (when there is one and it has that catalogue).
    OrvResources();
    ~OrvResources();
    OrvResources(const OrvResources&) = delete;
    OrvResources& operator=(const OrvResources&) = delete;

    // Sets the cursor of a widget (or any object with a "cursor" property): ids 0-24 the
    // navigation cursors, 26 the arrow. Any other id, or a null widget, changes nothing: false.
    bool SetCursorIcon(QObject* widget, Orbitra::CursorID id);
    // The text of a string id; for the navigation-bar ids 95-102 the rich-tooltip key ("#...")
    // while a rich-tooltip catalogue is installed. Empty for an unknown id.
    std::wstring LoadStringResource(int id);
    // The image of a texture followed by the smaller copies of its size chain; empty (with a
    // log line for a named texture) when there is none.
    QList<QImage> AcquireImages(Orbitra::TextureID id);

    // The loaded cursor of an id 0-24 (the arrow for any other).
    QCursor Cursor(Orbitra::CursorID id) const;

private:
    void LoadCursors();

    std::array<QCursor, 25> m_cursors;
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace orv
