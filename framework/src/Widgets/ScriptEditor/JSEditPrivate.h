#pragma once

#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QString>
#include <QWidget>

class JSEdit;
class JSHighlighter;
class QFocusEvent;
class QKeyEvent;
class QPaintEvent;
class QPlainTextEdit;

// The line numbers left of the editor's text; the editor tells it which lines show where.
class SidebarWidget : public QWidget {
    Q_OBJECT

public:
    explicit SidebarWidget(JSEdit* editor);

    // Top edge in pixels and line number (from 1) of each visible line.
    std::vector<std::pair<int, int>> lineNumbers;
    QColor backgroundColor = Qt::lightGray;
    QColor lineNumberColor = Qt::black;
    QFont font;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The completion list: a child of the editor that takes the keyboard focus while it shows and
// hides as soon as it loses it. Keys it does not handle go on to the editor, which types them
// and fills the list again.
class JSCompleter : public QListWidget {
    Q_OBJECT

public:
    JSCompleter(QPlainTextEdit* editor, JSHighlighter* highlighter);

    // Every known identifier, built-in name and keyword that starts with the prefix, sorted,
    // the first one current.
    void fill(const QString& prefix);
    const QString& prefix() const { return m_prefix; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_prefix;
    QPlainTextEdit* m_editor;
    JSHighlighter* m_highlighter;
};

class JSEditPrivate {
public:
    JSEdit* editor = nullptr;
    JSHighlighter* highlighter = nullptr;
    SidebarWidget* sidebar = nullptr;
    QColor cursorColor;
    JSCompleter* completer = nullptr;
};
