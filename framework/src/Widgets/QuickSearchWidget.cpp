/*
 * Implements a search field whose search types are checkable actions in an exclusive group, so at
 * most one is active. The checked action is the record of the active type: it determines the tool
 * tip and accompanies the text in the search signal, while setActiveSearchType also loads the
 * matching completions. Balloon tips travel through the event queue as BalloonTextEvent and are
 * displayed in event().
 */
#include "svframework/Widgets/QuickSearchWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "svframework/OrvApplication.h"
#include "svframework/OrvView.h"
#include "svframework/Widgets/FdoPropCompleter.h"

namespace orv {

namespace {

constexpr int kWishedBalloonEventType = 1000;

} // namespace

BalloonTextEvent::BalloonTextEvent(const QString& text, const QPoint& pos, const QPoint& globalPos)
    : QHelpEvent(eventType(), pos, globalPos), m_text(text) {}

BalloonTextEvent::~BalloonTextEvent() = default;

// The static local registers the number once, on the first call, and later calls return the same
// one. Events compared by type depend on that.
QEvent::Type BalloonTextEvent::eventType() {
    // The toolkit may hand out another number when 1000 is taken; that number is the one used.
    static const QEvent::Type type =
        static_cast<QEvent::Type>(QEvent::registerEventType(kWishedBalloonEventType));
    return type;
}

QuickSearchWidget::QuickSearchWidget(QWidget* parent) : LineEditButton(parent) {
    init();
}

QuickSearchWidget::QuickSearchWidget(const QString& text, QWidget* parent)
    : LineEditButton(text, parent) {
    init();
}

QuickSearchWidget::~QuickSearchWidget() = default;

// Shared by both constructors. The text given to the second one is set before the signals are
// connected, so the tool tip is updated here explicitly.
void QuickSearchWidget::init() {
    BalloonTextEvent::eventType();
    setMinimumWidth(150);
    setFocusPolicy(Qt::StrongFocus);
    setButtonIcon(QIcon(QStringLiteral(":/Icons/MainMenu/search_16.png")));
    m_completer = new FdoPropCompleter(this);
    setCompleter(m_completer);
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    updateToolTip();
    connect(this, &QLineEdit::textChanged, this, &QuickSearchWidget::textChanged);
    // The name search covers both a signal with arguments and this slot without any; qOverload<>()
    // selects the latter.
    connect(this, &QLineEdit::returnPressed, this, qOverload<>(&QuickSearchWidget::search));
    connect(button(), &QToolButton::clicked, this, qOverload<>(&QuickSearchWidget::search));
    connect(m_group, &QActionGroup::triggered, this, &QuickSearchWidget::triggeredSearchType);
}

QAction* QuickSearchWidget::getSearchTypeAction(const QString& name) const {
    for (QAction* action : m_group->actions())
        if (action->text().compare(name, Qt::CaseInsensitive) == 0)
            return action;
    return nullptr;
}

// Names are unique regardless of case: once "Roads" exists, "roads" is refused with false.
bool QuickSearchWidget::addSearchType(const QString& name) {
    if (getSearchTypeAction(name))
        return false;
    auto* action = new QAction(name, this);
    action->setCheckable(true);
    addAction(action);
    m_group->addAction(action);
    return true;
}

bool QuickSearchWidget::addSearchType(const QString& name, const QIcon& icon) {
    if (!addSearchType(name))
        return false;
    getSearchTypeAction(name)->setIcon(icon);
    return true;
}

void QuickSearchWidget::removeSearchType(const QString& name) {
    QAction* action = getSearchTypeAction(name);
    if (!action)
        return;
    // The action leaves the group and the widget at once, but is deleted only when control returns
    // to the event loop. This matters if the removal is triggered by a signal of that same action.
    m_group->removeAction(action);
    removeAction(action);
    action->deleteLater();
}

bool QuickSearchWidget::hasSearchType(const QString& name) const {
    return getSearchTypeAction(name) != nullptr;
}

QStringList QuickSearchWidget::searchTypes() const {
    QStringList names;
    for (QAction* action : m_group->actions())
        names << action->text();
    return names;
}

QString QuickSearchWidget::activeSearchType() const {
    QAction* checked = m_group->checkedAction();
    return checked ? checked->text() : QString();
}

// An unknown name returns false before anything changes. An empty name is accepted: it skips the
// lookup and leaves the completer without names.
bool QuickSearchWidget::setActiveSearchType(const QString& name) {
    if (!name.isEmpty()) {
        QAction* action = getSearchTypeAction(name);
        if (!action)
            return false;
        // setChecked() does not emit triggered(), so this does not come back through
        // triggeredSearchType().
        action->setChecked(true);
    }
    activateCompletions(name);
    updateToolTip();
    update();
    emit searchTypeChanged(name);
    return true;
}

void QuickSearchWidget::triggeredSearchType(QAction* action) {
    if (action)
        setActiveSearchType(action->text());
}

void QuickSearchWidget::textChanged(const QString&) {
    updateToolTip();
}

// Completion lists are stored under the exact spelling of the type. A type without a list clears
// the completer, so names of the previous type do not linger.
void QuickSearchWidget::activateCompletions(const QString& name) {
    const auto stored = m_completions.constFind(name);
    if (hasSearchType(name) && stored != m_completions.constEnd())
        m_completer->setNames(*stored);
    else
        m_completer->setNames(QStringList());
}

void QuickSearchWidget::addCompletions(const QString& type, const QStringList& completions) {
    if (!hasSearchType(type))
        return;
    // New entries are appended to those already stored, and the completer is reloaded only if the
    // type is the active one.
    m_completions[type] += completions;
    if (type == activeSearchType())
        activateCompletions(type);
}

void QuickSearchWidget::clearCompletions(const QString& type) {
    const auto stored = m_completions.find(type);
    if (stored != m_completions.end())
        stored->clear();
}

// The signal goes out for empty text too, which lets listeners react to a cleared field. Focus
// moves to the view only when there was text, so after an empty search the user can go on typing.
void QuickSearchWidget::search() {
    const QString current = text();
    emit search(current, activeSearchType());
    if (current.isEmpty())
        return;
    if (OrvApplication* app = OrvApplication::Instance())
        if (OrvView* view = app->ActiveDocumentView())
            view->setFocus();
}

void QuickSearchWidget::updateToolTip() {
    const QString type = activeSearchType();
    button()->setToolTip(type.isEmpty() ? tr("Search") : tr("Search %1").arg(type));
}

// The zero timer delays the focus change until the event loop runs again, and is dropped if the
// widget is destroyed first. postEvent() takes ownership of the event, which is why it must be
// created with new.
void QuickSearchWidget::showBalloonTip(const QString& text) {
    QTimer::singleShot(0, this, [this] { setFocus(); });
    QCoreApplication::postEvent(this, new BalloonTextEvent(text, pos(), QCursor::pos()));
}

bool QuickSearchWidget::event(QEvent* event) {
    if (event->type() == BalloonTextEvent::eventType()) {
        // The cast relies on the registered number being used for BalloonTextEvent alone.
        // Returning true marks the event as handled, and other events go on to the base class.
        const auto* balloon = static_cast<BalloonTextEvent*>(event);
        QToolTip::hideText();
        // The event's own position is relative to the parent; the tip goes just below the field.
        QToolTip::showText(mapToGlobal(QPoint(0, height())), balloon->text(), this);
        return true;
    }
    return LineEditButton::event(event);
}

} // namespace orv
