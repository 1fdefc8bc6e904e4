#pragma once

#include "svframework/ADragDropEventHandler.h"
#include "townweaveui/TownweaveUIExport.h"

namespace orv {

// The library's link of a document view's drop chain. Nothing says yet what dropping a style
// or a content item on a view does, so it takes no drag and leaves every one to the rest of
// the chain.
class TOWNWEAVEUI_EXPORT DecliningDropHandler : public ADragDropEventHandler {
    Q_OBJECT

public:
    DecliningDropHandler();
    ~DecliningDropHandler() override;

    bool dragEnterEvent(QWidget* widget, QDragEnterEvent* event) override;
};

} // namespace orv
