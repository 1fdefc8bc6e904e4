#pragma once

#include <memory>

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/DragDropEventHandlers.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/VeskView.h"

namespace orv {

class AnimatedImageGizmo;
class CRSHelper;
class OrvDocument;
class Themings;
namespace api {
class HighlightingManager;
}

// The 3D view of one open model: it initialises the graphics for the document's model, streams
// the model's tile cache into the view, loads the model's sky, keeps the view's coordinate
// converter and highlighting, reads and writes the model's storyboard file, hands drags to its
// handler chain and shows a busy indicator. The base takes no command action; the program's view
// does.
class SVFRAMEWORK_EXPORT OrvView : public VeskView, public ICommandActionTarget {
    Q_OBJECT

public:
    // The city-object UI wrapper, when one is registered, adds its drop handler to the chain.
    explicit OrvView(QWidget* parent = nullptr);
    ~OrvView() override;

    // The document the view shows, or null.
    virtual OrvDocument* Document() const;
    // The first document loads; null unloads it. A second document while one is set is
    // refused and changes nothing.
    virtual void SetDocument(OrvDocument* document);
    // Initialises the graphics for the document's model, its sky, tiles and converter.
    virtual void LoadAssociatedDocument();
    // Streams the document model's tile cache into the view from now on.
    virtual void LoadCityGraphics();
    virtual QObject* ThisQObject();

    virtual void showModelessProgress();
    virtual void hideModelessProgress();
    // The indicator while it is shown, else null.
    AnimatedImageGizmo* progressIndicator() const;

    virtual DragDropEventHandlers& dragDropEventHandlers();
    // The model point (user coordinates, height in the application's length unit) under the
    // last cursor position; false after the cursor left or over empty sky.
    virtual bool lastCursorCoordinate(Vec<3, double>& coordinate) const;

    // Camera fitting; nothing in the base.
    virtual void ZoomToSelection();
    virtual void ZoomToExtent(const BBox<3, float>& extent);
    // Turns the camera at once about the point it looks at, to the heading and pitch of
    // NavToolBase::TurnedViewPoint, through the navigation tool when the view has one. False,
    // the camera unchanged, without a camera or for values that are not finite.
    bool SetViewAngles(float heading, float pitch);

    // A file name in the model's skies folder (userSky) or the program's sky folder; empty
    // switches the sky off. A missing file switches it off too, with a warning.
    virtual void SetSky(const QString& fileName, bool userSky);

    virtual std::shared_ptr<api::HighlightingManager> getHighlightingManager() const;
    virtual std::shared_ptr<Themings> getThemings() const;

    // Whether the navigation tools follow feature links and show feature tooltips.
    virtual bool linksEnabled() const;
    virtual void setLinksEnabled(bool enabled);
    virtual bool toolTipsEnabled() const;
    virtual void setToolTipsEnabled(bool enabled);

    // The model's storyboard file "Flythread.xml" in its data folder. Reading first maps the
    // storyboard onto the model's coordinate systems; false when no valid mapping results.
    // Writing needs that mapping and writes nothing without it.
    virtual bool readFlythreadState();
    virtual bool writeFlythreadState();

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

    void PostInitialize() override;
    void UnInitialize() override;
    void animate(double dt) override;

public slots:
    // The model's tiling was made anew: highlighting, explorer colours, the converter and the
    // storyboard's mapping follow it (the storyboard keeps its place in model coordinates).
    virtual void onCityGenerateStarted();
    virtual void onUserCsHasChanged();

protected:
    // The indicator sits 40 pixels in from the bottom-right corner.
    void updateProgressGizmoPosition();

    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A closed view leaves its document and releases its graphics.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void resetConverter();

    QPointer<OrvDocument> m_document;
    AnimatedImageGizmo* m_progress = nullptr;
    DragDropEventHandlers m_dragDropHandlers;
    QPoint m_lastCursorPosition;
    std::shared_ptr<CRSHelper> m_converter;
    std::shared_ptr<api::HighlightingManager> m_highlighting;
    bool m_linksEnabled = false;
    bool m_toolTipsEnabled = true;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
