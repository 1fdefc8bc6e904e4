#include "MainWindow/DockWidget.h"

#include <climits>

#include <QGuiApplication>
#include <QMainWindow>
#include <QMoveEvent>
#include <QScreen>
#include <QSettings>

#include "svframework/OrvApplication.h"

namespace {

QSettings* DockSettings() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

} // namespace

DockWidget::DockWidget(const QString& title, const QString& objectName,
                       Qt::DockWidgetAreas allowedAreas, Qt::DockWidgetArea initialArea,
                       bool joinTabs, QMainWindow* mainWindow)
    : QDockWidget(title, mainWindow), m_mainWindow(mainWindow) {
    setObjectName(objectName);
    setAllowedAreas(allowedAreas);
    if (!m_mainWindow->restoreDockWidget(this))
        m_mainWindow->addDockWidget(initialArea, this);
    if (!joinTabs || isFloating()) {
        QByteArray geometry;
        if (QSettings* settings = DockSettings()) {
            settings->beginGroup(QStringLiteral("DockWidgets"));
            geometry = settings->value(geometryKey(), QByteArray()).toByteArray();
            settings->endGroup();
        }
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    } else {
        const Qt::DockWidgetArea area = m_mainWindow->dockWidgetArea(this);
        for (QDockWidget* other : m_mainWindow->findChildren<QDockWidget*>()) {
            if (other != this && other->isVisible() && !other->isFloating() &&
                m_mainWindow->dockWidgetArea(other) == area) {
                m_mainWindow->tabifyDockWidget(other, this);
                break;
            }
        }
    }
    connect(this, &QDockWidget::visibilityChanged, this, &DockWidget::onVisibilityChanged);
}

DockWidget::~DockWidget() {
    if (QSettings* settings = DockSettings()) {
        settings->beginGroup(QStringLiteral("DockWidgets"));
        settings->setValue(geometryKey(), saveGeometry());
        settings->endGroup();
    }
}

QString DockWidget::geometryKey() const {
    return QStringLiteral("geometry_%1").arg(objectName());
}

void DockWidget::setDockVisible(bool visible) {
    if (visible)
        limitContentMinimum();
    setVisible(visible);
    if (!visible)
        return;
    const QList<QDockWidget*> tabbed = m_mainWindow->tabifiedDockWidgets(this);
    if (!tabbed.isEmpty())
        m_mainWindow->tabifyDockWidget(tabbed.first(), this);
    // Tabifying again makes this dock the group's current tab only once the tab bar exists;
    // raising it says the same directly.
    raise();
}

void DockWidget::limitContentMinimum() {
    QWidget* content = widget();
    if (!content)
        return;
    const QSize wanted = content->minimumSize().expandedTo(content->minimumSizeHint());
    content->setMinimumSize(
        wanted.boundedTo(QSize(kLeastContentWidth, kLeastContentHeight)).expandedTo(QSize(1, 1)));
}

void DockWidget::onVisibilityChanged(bool visible) {
    if (!visible)
        return;
    if (QWidget* focus = focusWidget()) {
        focus->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
        focusNextChild();
    }
}

void DockWidget::moveEvent(QMoveEvent* event) {
    const QRect now(event->pos(), size());
    const QRect before(event->oldPos(), size());
    if (now == before)
        return;
    if (now.top() < -1 && now.left() < -1)
        return;

    QPoint place = event->pos();
    bool settledY = false;
    bool settledX = false;
    int bestTop = INT_MAX;
    int bestBottom = INT_MAX;
    int bestLeft = INT_MAX;
    int bestRight = INT_MAX;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        move(place);
        return;
    }
    for (QScreen* screen : screens) {
        const QRect a = screen->availableGeometry();
        if (!settledY) {
            if (now.top() <= a.top() + kSnapDistance && now.bottom() < before.bottom()) {
                const int distance = a.top() - now.bottom();
                if (distance < bestTop) {
                    bestTop = distance;
                    place.setY(a.top());
                }
            } else if (now.top() >= a.bottom() - kSnapDistance && now.top() > before.top()) {
                const int distance = now.top() - a.bottom();
                if (distance < bestBottom) {
                    bestBottom = distance;
                    place.setY(a.bottom() - now.height());
                }
            } else {
                place.setY(event->pos().y());
                settledY = true;
            }
        } else {
            place.setY(event->pos().y());
        }
        if (!settledX) {
            if (now.right() <= a.left() + kSnapDistance && now.right() < before.right()) {
                const int distance = a.left() - now.right();
                if (distance < bestLeft) {
                    bestLeft = distance;
                    place.setX(a.left());
                }
                continue;
            }
            if (now.left() >= a.right() - kSnapDistance && now.left() > before.left()) {
                const int distance = now.left() - a.right();
                if (distance < bestRight) {
                    bestRight = distance;
                    place.setX(a.right() - now.width());
                }
                continue;
            }
        }
        place.setX(event->pos().x());
        settledX = true;
    }
    if (settledX && settledY)
        QDockWidget::moveEvent(event);
    else
        move(place);
}
