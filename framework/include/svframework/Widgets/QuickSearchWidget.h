#pragma once

#include <QHelpEvent>
#include <QIcon>
#include <QMap>
#include <QString>
#include <QStringList>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/LineEditButton.h"

class QAction;
class QActionGroup;

namespace orv {

class FdoPropCompleter;

// A hint text for the quick search field, shown as its tooltip once the event loop delivers
// it. Its event type is registered with the toolkit once (asking for 1000).
class SVFRAMEWORK_EXPORT BalloonTextEvent : public QHelpEvent {
public:
    BalloonTextEvent(const QString& text, const QPoint& pos, const QPoint& globalPos);
    ~BalloonTextEvent() override;

    const QString& text() const { return m_text; }

    static QEvent::Type eventType();

private:
    QString m_text;
};

// The toolbar's search field: the button's menu lists the search types, the completer offers
// the active type's completions. It does not search itself: it emits the text and the active
// type, and its owner runs the search.
class SVFRAMEWORK_EXPORT QuickSearchWidget : public LineEditButton {
    Q_OBJECT

public:
    explicit QuickSearchWidget(QWidget* parent = nullptr);
    explicit QuickSearchWidget(const QString& text, QWidget* parent = nullptr);
    ~QuickSearchWidget() override;

    // Names are unique ignoring case; a new type is not made active.
    bool addSearchType(const QString& name);
    bool addSearchType(const QString& name, const QIcon& icon);
    // The type's completions stay stored.
    void removeSearchType(const QString& name);
    bool hasSearchType(const QString& name) const;
    QStringList searchTypes() const;
    QString activeSearchType() const;
    // False (and no signal) for an unknown type; an empty name only empties the completer.
    bool setActiveSearchType(const QString& name);

    // Completions are kept under the exact type text given.
    void addCompletions(const QString& type, const QStringList& completions);
    void clearCompletions(const QString& type);

    // Shows the text as a hint at the field once the event loop runs.
    void showBalloonTip(const QString& text);

signals:
    void search(const QString& text, const QString& type);
    void searchTypeChanged(const QString& type);

public slots:
    void search();

protected slots:
    void triggeredSearchType(QAction* action);
    void textChanged(const QString& text);

protected:
    void init();
    QAction* getSearchTypeAction(const QString& name) const;
    void activateCompletions(const QString& name);
    void updateToolTip();
    bool event(QEvent* event) override;

private:
    QActionGroup* m_group = nullptr;
    FdoPropCompleter* m_completer = nullptr;
    QMap<QString, QStringList> m_completions;
};

} // namespace orv
