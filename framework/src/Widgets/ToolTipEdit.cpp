/*
 * Edits a tooltip template and offers attribute names for its "%Name%" placeholders. Setting the
 * feature classes loads the names that the completer, the highlighter and the test for complete
 * placeholders share. A key press normally goes to the base editor first, and the text then
 * standing before the cursor decides whether the popup opens, narrows or hides. A chosen row comes
 * back through the completer's signal, and the insertion relies on the completion prefix left by
 * the key handling to know how much typed text to replace.
 */
#include "svframework/Widgets/ToolTipEdit.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <QCompleter>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTreeView>

#include "featuredb/ColumnDef.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/TooltipSyntaxHighlighter.h"

namespace orv {

namespace {

const QChar kPercent(QLatin1Char('%'));

// Characters of an attribute name; "%" and everything else end a name.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The block text around a cursor and the cursor's place in it: placeholders never span lines.
struct Line {
    QString text;
    int at = 0;
    explicit Line(const QTextCursor& cursor)
        : text(cursor.block().text()), at(cursor.positionInBlock()) {}
    QChar before(int position) const { return position > 0 ? text.at(position - 1) : QChar(); }
    QChar after(int position) const { return position < text.size() ? text.at(position) : QChar(); }
    // The start of the name that ends at the position.
    int nameStart(int position) const {
        while (position > 0 && IsNameChar(text.at(position - 1)))
            --position;
        return position;
    }
    // The end of the name that starts at the position.
    int nameEnd(int position) const {
        while (position < text.size() && IsNameChar(text.at(position)))
            ++position;
        return position;
    }
};

// Data types 0 to 9: the columns with a value a placeholder can show.
bool IsScalar(int type) {
    // A range test, so a type added between Boolean and String would count as scalar too.
    return type >= fdo::ColumnDef::Boolean && type <= fdo::ColumnDef::String;
}

} // namespace

ToolTipEdit::ToolTipEdit(QWidget* parent)
    : QTextEdit(parent), m_popup(new QTreeView(this)),
      m_highlighter(new TooltipSyntaxHighlighter(this)), m_completer(new QCompleter(this)) {
    m_popup->setRootIsDecorated(false);
    m_popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_popup->header()->hide();
    m_completer->setWidget(this);
    // A promise about the model, not a request to sort it: setFeatureClasses has to deliver its
    // rows in this order.
    m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setWrapAround(false);
    m_completer->setPopup(m_popup);
    // On a widget that is not a line edit the completer only reports the choice; putting it into
    // the text is left to insertCompletion.
    connect(m_completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            &ToolTipEdit::insertCompletion);
}

ToolTipEdit::~ToolTipEdit() = default;

// Offers only the scalar columns that all the classes found have in common: {A, B, C} and {B, C,
// D} leave {B, C}. Without a city, connection or schema no table is found, and the list becomes
// empty.
void ToolTipEdit::setFeatureClasses(const QStringList& featureClasses) {
    std::set<QString> common;
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    const std::shared_ptr<Database> db = city ? city->Db() : nullptr;
    fdo::Database* pooled = db ? db->GetPooledConnection() : nullptr;
    const fdo::DatabaseDef* schema = pooled && pooled->Def() ? pooled->Def() : nullptr;
    bool first = true;
    for (const QString& className : featureClasses) {
        const std::wstring wide = className.toStdWString();
        const fdo::TableDef* table = schema ? (*schema)[wide.c_str()] : nullptr;
        // An unknown class is passed over; intersecting with its empty column set would wipe out
        // the names of the others.
        if (!table)
            continue;
        std::set<QString> names;
        for (int i = 0; i < table->ColumnCount(); ++i) {
            const fdo::ColumnDef& column = (*table)[i];
            if (IsScalar(column.Type()))
                names.insert(QString::fromWCharArray(column.Name()));
        }
        // The first table found seeds the set. A flag is needed because an empty set may also be a
        // genuine result of an earlier intersection.
        if (first) {
            common = std::move(names);
            first = false;
            continue;
        }
        std::set<QString> kept;
        std::set_intersection(common.begin(), common.end(), names.begin(), names.end(),
                              std::inserter(kept, kept.end()));
        common = std::move(kept);
    }
    m_attributeNames = QStringList(common.begin(), common.end());
    m_highlighter->setAttributeNames(m_attributeNames);

    // The completer searches its model as sorted without regard to case; rows in plain
    // character order ("Name" before "_ID" before "area") would make it miss names.
    QStringList rows = m_attributeNames;
    std::stable_sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    auto* model = new QStandardItemModel(rows.size(), 2, this);
    const SchemaInfo* info = db ? &db->GetSchemaInfo() : nullptr;
    for (int row = 0; row < rows.size(); ++row) {
        model->setItem(row, 0, new QStandardItem(rows.at(row)));
        const QString display =
            info ? QString::fromStdWString(info->displayName(rows.at(row).toStdWString()))
                 : QString();
        // The second column stays blank when the display name would only repeat the attribute
        // name.
        if (!display.isEmpty() && display != rows.at(row))
            model->setItem(row, 1, new QStandardItem(display));
    }
    // The models belong to this widget, so the completer does not delete them when replaced. The
    // old one goes only after the new one is set, and the parent check limits this to models made
    // here.
    QAbstractItemModel* previous = m_completer->model();
    m_completer->setModel(model);
    if (previous && previous->parent() == this)
        delete previous;

    QHeaderView* header = m_popup->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_popup->resizeColumnToContents(0);
    m_popup->resizeColumnToContents(1);
    m_popup->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    // Each column now has the width its contents ask for.
    m_popupWidth = m_popup->verticalScrollBar()->sizeHint().width() + m_popup->columnWidth(1) +
                   m_popup->columnWidth(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
}

void ToolTipEdit::setHtmlHighlighting(bool on) {
    m_highlighter->setHtmlHighlighting(on);
}

// Returns the name part left of the cursor with its "%" if there is one: "%Na" or "Na", a lone "%"
// right after a percent sign, and an empty string after anything else. It does not tell whether
// that "%" opens or closes a placeholder.
QString ToolTipEdit::textBeforeCursor(const QTextCursor& cursor) const {
    const Line line(cursor);
    if (line.before(line.at) == kPercent)
        return QString(kPercent);
    int start = line.nameStart(line.at);
    if (start == line.at)
        return QString();
    if (line.before(start) == kPercent)
        --start;
    return line.text.mid(start, line.at - start);
}

// Tells whether a complete placeholder with a known name, in exact case, ends at the cursor
// (backward) or starts there (forward). This is how callers tell a closing "%" from an opening
// one.
bool ToolTipEdit::isDbRef(const QTextCursor& cursor, bool backward) const {
    const Line line(cursor);
    if (backward) {
        if (line.before(line.at) != kPercent)
            return false;
        QTextCursor opening(cursor);
        // Stepping before the closing "%" turns "%Name%" into "%Name", which must hold at least
        // one character after its sign.
        opening.setPosition(cursor.position() - 1);
        const QString before = textBeforeCursor(opening);
        return before.size() > 1 && before.at(0) == kPercent &&
               m_attributeNames.contains(before.mid(1), Qt::CaseSensitive);
    }
    if (line.after(line.at) != kPercent)
        return false;
    const int end = line.nameEnd(line.at + 1);
    return end > line.at + 1 && line.after(end) == kPercent &&
           m_attributeNames.contains(line.text.mid(line.at + 1, end - line.at - 1),
                                     Qt::CaseSensitive);
}

void ToolTipEdit::keyPressEvent(QKeyEvent* event) {
    // With the popup open, keys pass through this widget before the completer handles them. The
    // base editor must not get these, or Enter would break the line as well as pick a row.
    if (m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The completer acts on these.
            event->ignore();
            return;
        default:
            break;
        }
    }
    QTextEdit::keyPressEvent(event);

    QString prefix = textBeforeCursor(textCursor());
    const bool shortcut = (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_D;
    if (!shortcut) {
        const Qt::KeyboardModifiers modifiers =
            event->modifiers() &
            (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        // Modified keys that produce no text, such as Ctrl+Left, leave the popup as it is. Shift
        // with a character key does produce text and goes on, which matters where "%" is typed
        // that way.
        if (modifiers != Qt::NoModifier && event->text().isEmpty())
            return;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Moving through text does not open the list, but once it is open the prefix follows
            // the cursor.
            if (!m_completer->popup()->isVisible())
                return;
            break;
        default:
            break;
        }
        if (prefix.isEmpty() || prefix.at(0) != kPercent) {
            m_completer->popup()->hide();
            return;
        }
    }
    if (!prefix.isEmpty() && prefix.at(0) == kPercent) {
        QTextCursor opened(textCursor());
        // Places the copy right after the "%" of the prefix: with "%ab" and the cursor at 8 that
        // is 8 - 3 + 1 = 6. In "%Name%ab" a known placeholder ends there, so "ab" is ordinary
        // text.
        opened.setPosition(opened.position() - prefix.size() + 1);
        if (isDbRef(opened, true)) {
            // That "%" closes a complete placeholder: nothing is being typed.
            if (!shortcut) {
                m_completer->popup()->hide();
                return;
            }
            prefix.clear();
        } else {
            prefix = prefix.mid(1);
        }
    } else {
        // Reached only by the shortcut, which lists every name even after a word without a "%".
        prefix.clear();
    }
    if (prefix != m_completer->completionPrefix()) {
        m_completer->setCompletionPrefix(prefix);
        // Selecting the first match lets Enter take it without an arrow key; an unchanged prefix
        // skips this and so does not reset the chosen row.
        m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    }
    QRect place = cursorRect();
    // The completer takes the width of the popup from this rectangle.
    place.setWidth(m_popupWidth);
    m_completer->complete(place);
}

// Turns "%Na" into "%Name%" and leaves the cursor behind the closing sign. Signs already in place
// are reused, and those of neighbouring placeholders are left to them.
void ToolTipEdit::insertCompletion(const QString& completion) {
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    const int typed = m_completer->completionPrefix().size();
    // Goes back to where the name starts. This holds only while the prefix still matches the text
    // before the cursor.
    cursor.setPosition(cursor.position() - typed);
    if (isDbRef(cursor, true)) {
        // Right after a complete placeholder: this one needs its own opening sign.
        cursor.insertText(QString(kPercent));
    } else if (Line(cursor).before(Line(cursor).at) != kPercent) {
        cursor.insertText(QString(kPercent));
    }
    // Either way a "%" now stands before the cursor, so one step back stays inside the document.
    QTextCursor opening(cursor);
    opening.setPosition(cursor.position() - 1);
    const bool placeholderFollows = isDbRef(opening, false);
    // With nothing typed, the name after the cursor is replaced only if it belongs to a known
    // placeholder; otherwise it is the user's own text and stays. Replacing the typed part also
    // corrects its case.
    if (placeholderFollows || typed > 0) {
        // The partial or old name is replaced.
        const Line line(cursor);
        const int end = line.nameEnd(line.at);
        cursor.setPosition(cursor.position() + (end - line.at), QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    cursor.insertText(completion);
    // In "%Na%Other%", completing "Na" must not use up the sign that opens a known "Other": the
    // result is "%Name%%Other%".
    if (isDbRef(cursor, false)) {
        // A placeholder starts right here: its "%" opens it, so this one gets its own.
        cursor.insertText(QString(kPercent));
    } else if (Line(cursor).after(Line(cursor).at) == kPercent) {
        cursor.setPosition(cursor.position() + 1);
    } else {
        cursor.insertText(QString(kPercent));
    }
    setTextCursor(cursor);
}

void ToolTipEdit::focusInEvent(QFocusEvent* event) {
    // Focus moving to or from a popup, such as the completion list, does not count as starting or
    // finishing an edit.
    if (event->reason() != Qt::PopupFocusReason)
        emit editingStarted();
    QTextEdit::focusInEvent(event);
}

void ToolTipEdit::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason)
        emit editingFinished();
    QTextEdit::focusOutEvent(event);
}

} // namespace orv
