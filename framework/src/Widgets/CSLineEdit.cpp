/*
 * Edits a coordinate system code as text, with a popup picker and a menu of recent codes as other
 * ways to enter it. m_committed holds the last accepted code, while the visible text may be half
 * typed; revert() puts the accepted code back. Typing either commits a valid code at once or opens
 * the picker filtered by the text. Picker and menu choices go through updateCS, which commits or
 * reverts. Losing focus, Escape with the picker open, and moving or resizing the field drop text
 * that was not committed.
 */
#include "svframework/Widgets/CSLineEdit.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QToolButton>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svframework/OrvApplication.h"
#include "svframework/Widgets/CSPickerWidget.h"

namespace orv {

namespace {

// An int, because std::min in updateRecentlyUsedCS needs both arguments of one type.
constexpr int kRecentShown = 4;

} // namespace

CSLineEdit::CSLineEdit(QWidget* parent) : LineEditButton(parent) {
    init();
}

CSLineEdit::CSLineEdit(const QString& text, QWidget* parent) : LineEditButton(text, parent) {
    init();
}

CSLineEdit::~CSLineEdit() = default;

void CSLineEdit::init() {
    m_committed.clear();
    m_lastGlobal = QPoint();
    m_lastRect = QRect();
    setMinimumWidth(150);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setButtonIcon(QIcon(QStringLiteral(":/Icons/Common/Globe24x24.png")));
    button()->setToolTip(tr("Choose coordinate system"));

    m_picker = new CSPickerWidget(this, true);
    m_recentMenu = new QMenu(this);
    setMenu(m_recentMenu);

    // textEdited fires for user input but not for setText, so revert() and updateCS() can change
    // the text without re-entering editCode.
    connect(this, &QLineEdit::textEdited, this, &CSLineEdit::editCode);
    connect(this, &QLineEdit::editingFinished, this, &CSLineEdit::onEditingFinished);
    connect(button(), &QToolButton::clicked, this, &CSLineEdit::toggleCSPicker);
    // The overload with the code is wanted here; QDialog has an accepted() without arguments.
    connect(m_picker, qOverload<const QString&>(&CSPickerWidget::accepted), this,
            &CSLineEdit::updateCS);
    connect(m_picker, &QDialog::rejected, this, &CSLineEdit::abortCSPicker);
    connect(m_recentMenu, &QMenu::triggered, this, &CSLineEdit::setRecentlyUsedCS);
    // The menu is filled just before it opens, so it reflects the current list and the picker's
    // current filters.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CSLineEdit::updateRecentlyUsedCS);
}

std::shared_ptr<SRSCoordSys> CSLineEdit::coordSys() const {
    if (text().isEmpty())
        return nullptr;
    return SRSCoordSys::Create(text().toStdWString());
}

// Sets text and committed code together without emitting coordSysChanged. A null system clears
// both.
void CSLineEdit::setCoordSys(const std::shared_ptr<SRSCoordSys>& system) {
    m_committed = system ? QString::fromStdWString(system->GetCode()) : QString();
    setText(m_committed);
}

QString CSLineEdit::coordSysWkt() const {
    const auto system = SRSCoordSys::Create(text().toStdWString());
    return system ? QString::fromStdWString(system->GetWkt()) : QString();
}

// The WKT is reduced to the code of the system it creates; empty WKT, or WKT that creates none,
// clears the field.
void CSLineEdit::setCoordSysWkt(const QString& wkt) {
    m_committed.clear();
    if (!wkt.isEmpty())
        if (const auto system = SRSCoordSys::Create(wkt.toStdWString()))
            m_committed = QString::fromStdWString(system->GetCode());
    setText(m_committed);
}

// Applies the picker's own display rules, so a code that exists is still refused if it is
// arbitrary or geographic and that kind is switched off.
bool CSLineEdit::isValidCoordSys() {
    if (text().isEmpty())
        return false;
    const auto system = SRSCoordSys::Create(text().toStdWString());
    if (!system)
        return false;
    if (!m_picker->showArbitraryCS() && system->IsArbitrary())
        return false;
    if (!m_picker->showGeographicCS() && system->IsGeographic())
        return false;
    return true;
}

void CSLineEdit::showArbitraryCS(bool show) {
    m_picker->setShowArbitraryCS(show);
}

void CSLineEdit::showGeographicCS(bool show) {
    m_picker->setShowGeographicCS(show);
}

void CSLineEdit::revert() {
    setText(m_committed);
}

// Empty text counts as invalid here, so deleting the code opens the picker and keeps the committed
// code for a later revert().
void CSLineEdit::editCode(const QString& text) {
    if (!isValidCoordSys()) {
        showCSPicker();
        return;
    }
    m_committed = text;
    emit coordSysChanged();
    m_picker->hide();
}

void CSLineEdit::updateCS(const QString& code) {
    setText(code);
    // An empty code is accepted as a deliberate clearing, although isValidCoordSys() refuses it.
    if (code.isEmpty() || isValidCoordSys()) {
        m_committed = code;
        emit coordSysChanged();
    } else {
        revert();
    }
}

void CSLineEdit::showCSPicker() {
    if (m_picker->isHidden()) {
        QScreen* screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
        if (!screen)
            screen = this->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // The size the picker takes once shown: its layout's minimum may enlarge it.
        if (QLayout* layout = m_picker->layout())
            layout->activate();
        QPoint place = mapToGlobal(rect().bottomLeft());
        const int bottom = place.y();
        const int top = mapToGlobal(rect().topRight()).y();
        const int h = m_picker->height();
        const int w = m_picker->width();
        const int below = area.y() + area.height() - bottom;
        const int above = top - area.y();
        // The picker goes above the field if it does not fit below and there is more room above.
        // With a screen area from 0 to 1080, a field from 876 to 900 and a picker 300 high, 180 is
        // left below and 876 above, so it is placed at 576.
        if (below < h && below < above)
            place.setY(top - h);
        if (place.x() < area.left())
            place.setX(area.left());
        else if (area.x() + area.width() - place.x() < w)
            place.setX(area.x() + area.width() - w);
        m_picker->move(place);
        m_picker->show();
    }
    // Runs for an open picker too, so suggestions follow the typing. The filter comes first
    // because it rebuilds the rows that setCurrentCS searches.
    m_picker->setFilter(text());
    if (isValidCoordSys())
        m_picker->setCurrentCS(text());
}

void CSLineEdit::toggleCSPicker() {
    if (m_picker->isVisible()) {
        m_picker->hide();
        // Closing with the button takes the picker's selection, and an empty selection clears the
        // field.
        const QString code = m_picker->currentCS();
        updateCS(code);
        if (!code.isEmpty())
            m_picker->addRecentlyUsedCS(code);
        return;
    }
    // Called while the field still holds its code, so a valid one gets selected in the picker. The
    // text and filter are then cleared to offer the full list, while m_committed stays for an
    // abort.
    showCSPicker();
    setText(QString());
    m_picker->setFilter(QString());
    // The popup is shown without activation, so it must be activated before its list can take the
    // keyboard.
    m_picker->activateWindow();
    if (QWidget* focus = m_picker->focusWidget())
        focus->setFocus();
    else
        m_picker->setFocus();
}

void CSLineEdit::abortCSPicker() {
    if (m_picker->isVisible())
        m_picker->hide();
    revert();
}

void CSLineEdit::onEditingFinished() {
    if (const auto system = coordSys())
        m_picker->addRecentlyUsedCS(QString::fromStdWString(system->GetCode()));
}

void CSLineEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_picker->isVisible()) {
            m_picker->hide();
            revert();
            return;
        }
        break;
    case Qt::Key_Return: // Enter on the keypad always goes to the line edit
        if (m_picker->isVisible()) {
            m_picker->hide();
            updateCS(text());
            return;
        }
        break;
    case Qt::Key_Down:
        if (!m_picker->isVisible())
            showCSPicker();
        m_picker->activateWindow();
        if (QWidget* focus = m_picker->focusWidget())
            focus->setFocus();
        else
            m_picker->setFocus();
        break;
    default:
        break;
    }
    LineEditButton::keyPressEvent(event);
}

void CSLineEdit::focusOutEvent(QFocusEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    // Focus moving to a direct child of the picker keeps the popup open and the typed text in
    // place.
    if (focus && focus->parentWidget() == m_picker) {
        LineEditButton::focusOutEvent(event);
        return;
    }
    if (m_picker->isVisible())
        m_picker->hide();
    // Reverting before the base call matters: QLineEdit may raise editingFinished on losing focus,
    // and onEditingFinished should record the committed code, not a half-typed one.
    revert();
    LineEditButton::focusOutEvent(event);
}

void CSLineEdit::paintEvent(QPaintEvent* event) {
    const QPoint global = mapToGlobal(QPoint(0, 0));
    // The popup is a separate window and does not follow the field, so a new position or size,
    // noticed at the next paint, closes it.
    if (global != m_lastGlobal || rect() != m_lastRect) {
        m_lastGlobal = global;
        m_lastRect = rect();
        if (m_picker->isVisible())
            m_picker->hide();
        revert();
    }
    LineEditButton::paintEvent(event);
}

void CSLineEdit::updateRecentlyUsedCS() {
    OrvApplication* app = OrvApplication::Instance();
    const QStringList entries =
        app ? app->GetMRUStringList(QString::fromLatin1(CSPickerWidget::RecentListName))
            : QStringList();
    m_recentMenu->clear();
    // The limit applies before the filters below, so skipped entries are not replaced and the menu
    // can show fewer than four.
    const int count = std::min(entries.size(), kRecentShown);
    for (int i = 0; i < count; ++i) {
        const auto system = SRSCoordSys::Create(entries[i].toStdWString());
        if (!system || (!m_picker->showArbitraryCS() && system->IsArbitrary()) ||
            (!m_picker->showGeographicCS() && system->IsGeographic()))
            continue;
        m_recentMenu->addAction(entries[i]);
    }
}

void CSLineEdit::setRecentlyUsedCS(QAction* action) {
    const QString code = action->text();
    m_picker->addRecentlyUsedCS(code);
    updateCS(code);
}

} // namespace orv
