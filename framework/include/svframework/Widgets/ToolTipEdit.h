#pragma once

#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

#include "svframework/SvFrameworkExport.h"

class QCompleter;
class QTreeView;

namespace orv {

class TooltipSyntaxHighlighter;

// The editor of tooltip and link templates: text with "%Name%" placeholders. While a
// placeholder is typed (or on Ctrl+D) a popup offers the attribute names of the given feature
// classes; choosing one inserts the complete placeholder. HTML tags, placeholders of known
// attributes and other placeholders are coloured. Focus changes are announced as the start and
// end of an edit, except those the completion popup causes.
class SVFRAMEWORK_EXPORT ToolTipEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit ToolTipEdit(QWidget* parent = nullptr);
    ~ToolTipEdit() override;

    // The names offered are the scalar columns that all of the open model's classes named here
    // have; names of classes the model does not define are skipped. Without an open model
    // nothing is offered.
    void setFeatureClasses(const QStringList& featureClasses);
    virtual void setHtmlHighlighting(bool on);

    // The names offered, in ascending (case-sensitive) order.
    const QStringList& attributeNames() const { return m_attributeNames; }
    // For callers that style the completion and for tests.
    QCompleter* completer() const { return m_completer; }

signals:
    void editingStarted();
    void editingFinished();

protected:
    // "%" followed by the part of a name typed so far, when the cursor is inside a placeholder
    // being typed; "%" right after a percent sign.
    QString textBeforeCursor(const QTextCursor& cursor) const;
    // Whether the cursor stands right after (backward) or right before (forward) a complete
    // placeholder of a known attribute.
    bool isDbRef(const QTextCursor& cursor, bool backward) const;

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private slots:
    void insertCompletion(const QString& completion);

private:
    QTreeView* m_popup;
    QStringList m_attributeNames;
    TooltipSyntaxHighlighter* m_highlighter;
    QCompleter* m_completer;
    int m_popupWidth = 0;
};

} // namespace orv
