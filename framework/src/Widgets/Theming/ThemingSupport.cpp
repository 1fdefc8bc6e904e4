#include "Widgets/Theming/ThemingSupport.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvView.h"
#include "svframework/Utils/Async.h"

namespace orv {
namespace theming {

namespace {
// Busy cursor, every event processed between 100 ms pauses.
constexpr int kWatchMode = 16;
} // namespace

void RefreshInBackground(const std::shared_ptr<ThemingItem>& theme, const QString& title) {
    if (!theme)
        return;
    // The task holds its own reference: the theme may leave the list while it runs.
    std::shared_ptr<ThemingItem> held = theme;
    const QFuture<bool> future = QtConcurrent::run([held] { return held->refresh(); });
    Async::WatchFuture<bool>(future, kWatchMode, !title.isEmpty(), title);
}

void RefreshHighlighting(std::int16_t classId) {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    if (!view)
        return;
    if (const std::shared_ptr<api::HighlightingManager> manager = view->getHighlightingManager())
        manager->featuresChanged(classId);
}

} // namespace theming
} // namespace orv
