// The navigation manager's side facing the host view's input: mouse, wheel and keys turned
// into view-manager calls, cursor wrapping, tooltips, context menus and the animated moves.

#include <cmath>
#include <cstdint>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

#include "svcore/runtime/UiPrompt.h"
#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/dialogs/GyrodialContextMenu.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/runtime/VeskRenderer.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/FacetronContextMenu.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svnavui/OrvTipFrame.h"
#include "svnavui/OrvToolTipContent.h"

namespace orv {

using Orbitra::Vector3;

namespace {

// A button-up far outside any view ends a press whose button was already released.
constexpr int kNowhere = 32767;

} // namespace

// Returns a bare view manager; initialize then adds the tools, hands over the parts and calls
// Initialize on it.
std::unique_ptr<Orbitra::ViewManager> OrvOrbitraManager::createViewManager() {
    return std::make_unique<Orbitra::ViewManager>();
}

int OrvOrbitraManager::viewHeight() const {
    return m_view ? m_view->height() : 0;
}

// The part of the view that lies on a screen, in view coordinates. Cutting the view against each
// screen and uniting the pieces gives a bounding rectangle, so a view spread over two monitors
// counts as one area. Wrapping needs this because the cursor cannot be moved to a point off the
// screens.
QRect OrvOrbitraManager::onscreenRect() const {
    if (!m_view)
        return QRect();
    const QRect global(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
    QRect visible;
    for (QScreen* screen : QGuiApplication::screens())
        visible |= global & screen->geometry();
    return QRect(m_view->mapFromGlobal(visible.topLeft()), visible.size());
}

// Lets a drag go on past the edge of the view by moving the cursor to the opposite side and adding
// the jump to m_wrapOffset. The returned point is the cursor plus that offset, so the view manager
// sees continuous movement that may lie outside the view. While wrapping is off the point comes
// back unchanged.
QPoint OrvOrbitraManager::wrapCursor(const QPoint& point) {
    if (!m_cursorWrapping)
        return point;
    // The two-pixel margin makes the wrap happen before the cursor is stopped by the screen edge.
    // For an 800 pixel wide view fully on screen, x runs from 2 to 797 and the width is 796.
    const QRect r = onscreenRect().adjusted(2, 2, -2, -2);
    QPoint p = point;
    bool moved = false;
    if (p.x() < r.left()) {
        p.setX(r.right());
        m_wrapOffset.rx() -= r.width();
        moved = true;
    } else if (p.x() > r.right()) {
        // With those numbers, x = 798 moves the cursor to 2 and adds 796 to the offset, so the
        // result is still 798. The landing point is inside the rectangle, so the move event caused
        // by setPos does not wrap again.
        p.setX(r.left());
        m_wrapOffset.rx() += r.width();
        moved = true;
    }
    if (p.y() < r.top()) {
        p.setY(r.bottom());
        m_wrapOffset.ry() -= r.height();
        moved = true;
    } else if (p.y() > r.bottom()) {
        p.setY(r.top());
        m_wrapOffset.ry() += r.height();
        moved = true;
    }
    if (moved && m_view)
        QCursor::setPos(m_view->mapToGlobal(p));
    return p + m_wrapOffset;
}

// Sends a move before the button, so the view manager knows what is under the cursor when the
// press arrives. Returns what the view manager made of the press; buttons other than left, right
// and middle give false.
bool OrvOrbitraManager::mousePressEvent(QMouseEvent* event) {
    const QPoint p = wrapCursor(event->pos());
    // Cleared after the point is computed, so the new drag starts counting its wraps from zero.
    m_wrapOffset = QPoint(0, 0);
    if (!m_viewManager)
        return false;
    const int h = viewHeight();
    bool result = false;
    // Qt counts y downwards from the top, while the view manager is given y counted upwards. In a
    // view 600 high, y = 0 becomes 599 and y = 599 becomes 0.
    m_viewManager->MouseMove(p.x(), h - 1 - p.y());
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton)
        result = m_viewManager->LeftButtonDown(p.x(), h - 1 - p.y());
    else if (button == Qt::RightButton)
        result = m_viewManager->RightButtonDown(p.x(), h - 1 - p.y());
    else if (button == Qt::MiddleButton)
        result = m_viewManager->MiddleButtonDown(p.x(), h - 1 - p.y());
    // Asked only after the press, since that is what can start a tool that wants the cursor to
    // wrap.
    m_cursorWrapping = m_viewManager->WantsCursorWrap();

    const bool handled =
        button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
    // Handling the press can take long enough for the button to come up meanwhile, for instance
    // while a menu is open. If the button is no longer down, the matching release is sent here so
    // that no drag stays active.
    if (handled && !(QGuiApplication::mouseButtons() & button)) {
        if (button == Qt::LeftButton)
            m_viewManager->LeftButtonUp(kNowhere, kNowhere);
        else if (button == Qt::RightButton)
            m_viewManager->RightButtonUp(kNowhere, kNowhere);
        else
            m_viewManager->MiddleButtonUp(kNowhere, kNowhere);
        m_cursorWrapping = false;
        m_wrapOffset = QPoint(0, 0);
        // Follows the faraway release with a move to the real cursor position, so the view
        // manager's idea of the cursor is current again.
        const QPoint cursor = m_view ? m_view->mapFromGlobal(QCursor::pos()) : QCursor::pos();
        m_viewManager->MouseMove(cursor.x(), h - 1 - cursor.y());
    }
    return result;
}

bool OrvOrbitraManager::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = wrapCursor(event->pos());
    if (!m_viewManager)
        return false;
    return m_viewManager->MouseMove(p.x(), viewHeight() - 1 - p.y());
}

// Uses two positions: p continues the wrapped drag to its end, while q is where the cursor really
// is in the view. The move gets p, so the drag does not jump back, and the button-up gets q.
bool OrvOrbitraManager::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = wrapCursor(event->pos());
    const QPoint q = event->pos();
    bool result = false;
    if (m_viewManager) {
        const int h = viewHeight();
        m_viewManager->MouseMove(p.x(), h - 1 - p.y());
        if (event->button() == Qt::LeftButton) {
            result = m_viewManager->LeftButtonUp(q.x(), h - 1 - q.y());
        } else if (event->button() == Qt::RightButton) {
            result = m_viewManager->RightButtonUp(q.x(), h - 1 - q.y());
        } else if (event->button() == Qt::MiddleButton) {
            result = m_viewManager->MiddleButtonUp(q.x(), h - 1 - q.y());
            // After a middle drag the view manager last saw the wrapped position, so one more move
            // brings it to the real one.
            m_viewManager->MouseMove(q.x(), h - 1 - q.y());
        }
    }
    // Reset even without a view manager, so that wrapping cannot outlast the button press that
    // started it.
    m_cursorWrapping = false;
    m_wrapOffset = QPoint(0, 0);
    return result;
}

bool OrvOrbitraManager::mouseDoubleClickEvent(QMouseEvent*) {
    return false;
}

// Only the vertical part of the wheel turn is passed on. Qt reports it in eighths of a degree, so
// a usual notch of 15 degrees arrives as 120.
bool OrvOrbitraManager::wheelEvent(QWheelEvent* event) {
    const QPoint p = wrapCursor(event->position().toPoint());
    if (!m_viewManager)
        return false;
    return m_viewManager->MouseWheel(p.x(), viewHeight() - 1 - p.y(), event->angleDelta().y());
}

// Translates Qt keys into the view manager's key numbers; keyReleaseEvent must use the same number
// for a key. Keys not listed return false, as does a missing view manager. Auto-repeated presses
// are passed on.
bool OrvOrbitraManager::keyPressEvent(QKeyEvent* event) {
    if (!m_viewManager)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        return m_viewManager->KeyDown(12);
    case Qt::Key_Plus:
    // Plus and equals share a number, so zoom-style shortcuts work with or without Shift on
    // layouts where both signs are on one key.
    case Qt::Key_Equal:
        return m_viewManager->KeyDown(11);
    case Qt::Key_W:
        // Shift+W is the wheel's hot key, which the wheel takes on its key-up.
        if (event->modifiers() == Qt::ShiftModifier)
            return m_viewManager->KeyUp(2);
        return m_viewManager->KeyDown(13);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return m_viewManager->KeyDown(13);
    case Qt::Key_Escape:
        return m_viewManager->KeyDown(8);
    case Qt::Key_Delete:
        return m_viewManager->KeyDown(7);
    case Qt::Key_Left:
        return m_viewManager->KeyDown(6);
    case Qt::Key_Up:
        return m_viewManager->KeyDown(3);
    case Qt::Key_Right:
        return m_viewManager->KeyDown(5);
    case Qt::Key_Down:
        return m_viewManager->KeyDown(4);
    case Qt::Key_Shift:
        return m_viewManager->KeyDown(0);
    case Qt::Key_Control:
        return m_viewManager->KeyDown(1);
    default:
        return false;
    }
}

bool OrvOrbitraManager::keyReleaseEvent(QKeyEvent* event) {
    // Qt sends releases between the repeats of a held key. Dropping them gives the view manager
    // one key-up, when the key is really let go.
    if (!m_viewManager || event->isAutoRepeat())
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        return m_viewManager->KeyUp(12);
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return m_viewManager->KeyUp(11);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return m_viewManager->KeyUp(13);
    case Qt::Key_Escape:
        return m_viewManager->KeyUp(8);
    case Qt::Key_Delete:
        return m_viewManager->KeyUp(7);
    case Qt::Key_Left:
        return m_viewManager->KeyUp(6);
    case Qt::Key_Up:
        return m_viewManager->KeyUp(3);
    case Qt::Key_Right:
        return m_viewManager->KeyUp(5);
    case Qt::Key_Down:
        return m_viewManager->KeyUp(4);
    case Qt::Key_Shift:
        return m_viewManager->KeyUp(0);
    case Qt::Key_Control:
        return m_viewManager->KeyUp(1);
    default:
        return false;
    }
}

void OrvOrbitraManager::viewResized(int width, int height) {
    if (m_viewManager)
        m_viewManager->Resize(width, height);
}

void OrvOrbitraManager::setCursorPosition(const QPoint& point) {
    if (m_view)
        QCursor::setPos(m_view->mapToGlobal(point));
}

// Builds rich tooltip content for ids that start with a hash sign; other text gives null and is
// left to the caller. The manager owns the result, which stays valid until another id is loaded or
// shutDown runs. The last content is cached under its id, so hovering over the same item does not
// rebuild it.
OrvToolTipContent* OrvOrbitraManager::loadToolTipContent(const QString& id) {
    if (!id.startsWith(QLatin1Char('#')))
        return nullptr;
    if (id == m_tooltipId)
        return m_tooltipContent.get();
    // The id "#Pan" gives the key "Pan:", and the lookups then ask for "Pan:TEXT", "Pan:TITLE" and
    // so on in the translation context below.
    const QString key = id.mid(1) + QLatin1Char(':');
    auto translate = [&key](const char* suffix) {
        const QByteArray source = (key + QLatin1String(suffix)).toUtf8();
        const QString text = QCoreApplication::translate("OrbitraTooltips", source.constData());
        // An untranslated key comes back as itself.
        return text == QString::fromUtf8(source) ? QString() : text;
    };
    // The body text is required. Without it nothing is built and the cache keeps its earlier
    // entry; title, expanded text and image are optional.
    const QString text = translate("TEXT");
    if (text.isEmpty())
        return nullptr;
    const QString title = translate("TITLE");
    QString expanded = translate("EXPANDED_TEXT");
    const QString imageName = translate("EXPANDED_IMAGE");
    auto content = std::make_unique<OrvToolTipContent>();
    content->setPage(0, QStringLiteral("<p>") + text);
    if (!title.isEmpty())
        content->setHeader(QStringLiteral("<b>") + title + QStringLiteral("</b>"));
    if (!imageName.isEmpty()) {
        const QImage image(QStringLiteral(":/Orbitra/Tooltips/") + imageName);
        if (!image.isNull()) {
            // The same URL has to be used for registering the image and in the page's image tag,
            // since that is how the page finds it.
            const QString url = QStringLiteral("res://") + imageName;
            content->addImage(QUrl(url), image);
            if (!expanded.isEmpty())
                expanded += QStringLiteral("<p>");
            expanded +=
                QStringLiteral("<center><img src=\"") + url + QStringLiteral("\"></center>");
        }
    }
    // Page 1 is the expanded view and exists only if there is expanded text, a loadable image or
    // both. An image that fails to load is left out.
    if (!expanded.isEmpty())
        content->setPage(1, QStringLiteral("<p>") + expanded);
    m_tooltipContent = std::move(content);
    m_tooltipId = id;
    return m_tooltipContent.get();
}

// Picks one of three outcomes: no text hides both kinds of tooltip, an id with content opens the
// rich frame, and other text goes to the renderer's plain tooltip. Any non-null event counts as
// handled.
bool OrvOrbitraManager::toolTipEvent(QHelpEvent* event) {
    if (!event)
        return false;
    const QString text =
        m_viewManager ? QString::fromStdWString(m_viewManager->GetTooltipText()) : QString();
    if (text.isEmpty()) {
        if (m_renderer)
            m_renderer->HideTooltip();
        OrvTipFrame::showText(QPoint(), nullptr, nullptr);
    } else if (OrvToolTipContent* content = loadToolTipContent(text)) {
        QToolTip::hideText();
        OrvTipFrame::showText(event->globalPos(), content, nullptr);
    } else if (m_renderer) {
        m_renderer->ShowTooltip(event->x(), event->y(), text.toStdWString().c_str());
    }
    return true;
}

// Ids 0 to 3 are the wheel's menus, 4 is the cube's, 5 belongs to a storyboard shot and 6 to a
// sequence. The first five have their own menu classes; the last two share the menu built here.
bool OrvOrbitraManager::showContextMenu(Orbitra::MenuID id) {
    if (id < 0 || id > 6 || !m_viewManager)
        return false;
    if (id <= 3) {
        Orbitra::GyrodialContextMenu menu(m_viewManager.get());
        return menu.exec(m_view, id);
    }
    if (id == 4) {
        Orbitra::FacetronContextMenu menu(m_viewManager.get());
        return menu.exec(m_view, id);
    }
    Orbitra::Storyboard* storyboard = m_storyboard.get();
    if (!storyboard)
        return false;
    Orbitra::ShotData* shot = nullptr;
    Orbitra::Sequence* sequence = nullptr;
    int index = -1;
    // The target is fetched before the menu opens, and without one no menu is shown. A shot is
    // needed for 5; for 6 it takes a valid index and a sequence at that index.
    if (id == 5) {
        shot = storyboard->MenuShot();
        if (!shot)
            return false;
    } else {
        index = storyboard->MenuSequenceIndex();
        Orbitra::Story* story = storyboard->FirstStory();
        sequence = index >= 0 && story ? story->SequenceAt(unsigned(index)) : nullptr;
        if (!sequence)
            return false;
    }
    QMenu menu(m_view);
    QAction* first = menu.addAction(id == 5 ? tr("Properties...") : tr("Save As..."));
    QAction* remove = menu.addAction(tr("Delete"));
    QAction* picked = nullptr;
    // Records the chosen action while the menu runs. The reference to the local variable is sound
    // because the menu is destroyed before picked is.
    connect(&menu, &QMenu::triggered, this, [&picked](QAction* action) { picked = action; });
    const QPoint at = QCursor::pos();
    const std::intptr_t chosen = orv::UiPrompt::Current()->dialog(
        {static_cast<QWidget*>(&menu), "orv::OrvOrbitraManager", at.x(), at.y()});
    // If the signal gave nothing, a non-zero dialog result is taken as the address of the chosen
    // action. When both are empty the menu was dismissed, and none of the branches below matches.
    if (!picked && chosen)
        picked = reinterpret_cast<QAction*>(chosen);
    if (picked == first && id == 5)
        storyboard->EditShot(shot);
    else if (picked == remove && id == 5)
        storyboard->DeleteShot(shot);
    else if (picked == first)
        saveSequenceAs(index);
    else if (picked == remove)
        storyboard->DeleteSequence(sequence);
    return false;
}

// Copies the arrays because the move starts later, from the event loop, when the caller's data may
// be gone. If called again before that, the later target replaces the earlier one. beginFlyTo is
// looked up by name, so renaming it means changing the string too.
void OrvOrbitraManager::flyTo(const float target[3], const float direction[3]) {
    for (int i = 0; i < 3; ++i) {
        m_flyToTarget[i] = target[i];
        m_flyToDirection[i] = direction[i];
    }
    QMetaObject::invokeMethod(this, "beginFlyTo", Qt::QueuedConnection);
}

// Plans the shot from its arguments alone. Returns false, leaving shot untouched, when the target
// is too close for a move to be worthwhile.
bool OrvOrbitraManager::ComputeFlyTo(const Orbitra::CameraParameters& camera, const float target[3],
                                     const float direction[3],
                                     Orbitra::LookAtShotParameters& shot) {
    const Vector3 t(target[0], target[1], target[2]);
    Vector3 d = camera.eye - t;
    // The unit vector from target to camera is the default direction. With both at practically the
    // same point it becomes zero, which avoids dividing by a vanishing length.
    const double length = std::sqrt(d.Dot(d));
    d = length > 1.1920928955078125e-7 ? d * (1.0 / length) : Vector3(0, 0, 0);
    const bool given = direction[0] != 0.0f || direction[1] != 0.0f || direction[2] != 0.0f;
    // A surface facing straight down has no horizontal part to scale; the direction from the
    // camera is kept then instead of dividing by zero.
    const float planar = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
    if (given && direction[2] < 0.9999f && planar > 0.0f)
        d = Vector3(direction[0] / planar, direction[1] / planar, float(std::atan(std::acos(d.z))));
    // The camera ends at a tenth of its present distance. From 2000 units away that is 200, and
    // the duration is 0.01 * 200 = 2. The limits of 1 and 5 apply below a starting length of 1000
    // and above 5000.
    const double distance = 0.1 * length;
    double duration = 0.01 * distance;
    if (duration < 1.0)
        duration = 1.0;
    if (duration > 5.0)
        duration = 5.0;
    // Reached when the camera is less than 10 units from the target: from 5 units the end distance
    // would be 0.5.
    if (distance < 1.0)
        return false;
    shot.reserved = 0;
    shot.duration = duration;
    shot.point = t;
    shot.normal = d;
    shot.distance = distance;
    return true;
}

// Reads the camera only now, so the shot starts from where the camera is when the queued call
// runs, not where it was when flyTo was called.
void OrvOrbitraManager::beginFlyTo() {
    if (!m_cameraOperations)
        return;
    Orbitra::CameraParameters camera;
    m_cameraOperations->QueryCameraParameters(camera);
    Orbitra::LookAtShotParameters shot{};
    if (ComputeFlyTo(camera, m_flyToTarget, m_flyToDirection, shot))
        m_cameraOperations->StartLookAtShot(shot);
}

// The arguments are relative distances: right moves sideways, up vertically and forward along the
// zoom. The cube is required because its transitionDuration sets the length of the move, so the
// user's cube setting applies here too.
void OrvOrbitraManager::panZoomTo(float right, float forward, float up) {
    if (!m_cameraOperations || !m_facetron)
        return;
    Orbitra::PanZoomShotParameters shot{};
    shot.targetCameraPosition = 0;
    shot.duration = m_facetron->Parameters().transitionDuration;
    shot.sideDistance = right;
    shot.verticalDistance = up;
    shot.zoomDistance = forward;
    m_cameraOperations->StartPanZoomShot(shot);
}

} // namespace orv
