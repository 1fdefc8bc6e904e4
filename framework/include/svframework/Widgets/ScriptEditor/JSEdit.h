#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QSet>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class JSEditPrivate;
class QKeyEvent;
class QRect;
class QResizeEvent;

// The JavaScript editor: a plain-text editor with line numbers in a sidebar on the left, the
// line that holds the cursor highlighted, the script highlighter, a Tab key that inserts four
// spaces and a completion list opened with Ctrl+Space, which offers the known identifiers the
// embedding page declares, the built-in names and the keywords.
class SVFRAMEWORK_EXPORT JSEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    // The keys of the highlighter's colour table and the first argument of setColor.
    enum ColorComponent {
        Background = 0,
        Text = 1,
        Comment = 2,
        Number = 3,
        String = 4,
        Operator = 5,
        Identifier = 6,
        Keyword = 7,
        BuiltIn = 8,
        Sidebar = 9,
        LineNumber = 10,
        CurrentLine = 11
    };
    Q_ENUM(ColorComponent)

    explicit JSEdit(QWidget* parent = nullptr);
    ~JSEdit() override;

    void setColor(ColorComponent component, const QColor& color);
    // Offered by the completer from now on; lines already coloured keep their colours until
    // they are highlighted again.
    void setKnownIds(const QSet<QString>& ids);

public slots:
    void updateSidebar();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void updateCursor();
    void updateSidebar(const QRect& rect, int dy);

private:
    JSEditPrivate* d_func() { return d_ptr; }
    const JSEditPrivate* d_func() const { return d_ptr; }

    JSEditPrivate* d_ptr;
};
