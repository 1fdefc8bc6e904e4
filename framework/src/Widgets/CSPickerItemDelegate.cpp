/*
 * Paints list cells with the text that matches the current filter marked in colour. paint() turns
 * the cell text into HTML through highlighted() and draws it with a text document, while cells
 * without a filter or in a selected row go to the base class. sizeHint() measures with the same
 * font and margin, so sizes agree with what is drawn.
 */
#include "svframework/Widgets/CSPickerItemDelegate.h"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>

namespace orv {

CSPickerItemDelegate::CSPickerItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

CSPickerItemDelegate::~CSPickerItemDelegate() = default;

void CSPickerItemDelegate::setFilter(const QString& filter, Qt::CaseSensitivity sensitivity) {
    m_filter = filter;
    m_sensitivity = sensitivity;
}

// The filter is used as a pattern, not as literal text. The captured match is put back as found,
// so filter "utm" marks "UTM" in "UTM84" and keeps its capitals.
QString CSPickerItemDelegate::highlighted(const QString& text, const QColor& colour) const {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (m_sensitivity == Qt::CaseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression expression(QStringLiteral("(") + m_filter + QStringLiteral(")"),
                                        options);
    QString html = text;
    // An expression that does not compile marks nothing.
    if (!expression.isValid())
        return html;
    html.replace(
        expression,
        QStringLiteral("<span style=\"background-color:%1;\">\\1</span>").arg(colour.name()));
    return html;
}

void CSPickerItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Selected rows already have the palette's highlight as background, so marks in that colour
    // would not show.
    if (m_filter.isEmpty() || (opt.state & QStyle::State_Selected)) {
        // The base gets the untouched option because it runs initStyleOption itself.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QTextDocument document;
    document.setDefaultFont(opt.font);
    document.setDocumentMargin(1);
    document.setHtml(highlighted(opt.text, opt.palette.color(QPalette::Highlight)));
    painter->save();
    // The document draws from its own origin, so the painter is moved to the cell. The clip is in
    // these moved coordinates and keeps long text out of neighbouring cells.
    painter->translate(opt.rect.topLeft());
    const QRect clip(0, 0, opt.rect.width(), opt.rect.height());
    painter->setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    context.clip = clip;
    document.documentLayout()->draw(painter, context);
    // The view uses the same painter for other cells, so the shift and clip must be undone.
    painter->restore();
}

QSize CSPickerItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument document;
    document.setDefaultFont(opt.font);
    document.setDocumentMargin(1);
    // Plain text is enough for measuring, since the marks change the background and not the
    // glyphs.
    document.setPlainText(opt.text);
    document.setTextWidth(opt.rect.width());
    return QSize(static_cast<int>(document.idealWidth()),
                 static_cast<int>(document.size().height()));
}

} // namespace orv
