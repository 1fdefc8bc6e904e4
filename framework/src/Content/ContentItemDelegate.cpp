/*
 * Draws the favorite column as a star and restricts what can be typed as a library name; other
 * cells get the standard QItemDelegate behavior. For a library's name, createEditor supplies a
 * line edit with a validator, setEditorData fills it and setModelData checks the text again before
 * it writes. The three have to agree on which cells are special, so the last two test for both a
 * line edit and a library name cell.
 */
#include "svframework/Content/ContentItemDelegate.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QModelIndex>
#include <QPainter>
#include <QPixmap>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QValidator>
#include <QVariant>
#include <QWidget>

#include "svframework/Content/ContentModel.h"

namespace orv {

namespace {

constexpr int kDelegateNameColumn = 0;
constexpr int kDelegateFavoriteColumn = 1;

bool IsLibraryNameCell(const QModelIndex& index) {
    return index.column() == kDelegateNameColumn &&
           index.data(ContentModel::IsLibraryRole).toBool();
}

} // namespace

const char* const ContentItemDelegate::kLibraryNamePattern = "([A-Za-z0-9_\\-]+\\.?)*";

ContentItemDelegate::ContentItemDelegate(QObject* parent) : QItemDelegate(parent) {
    m_favoriteIcon.addPixmap(QPixmap(QStringLiteral(":/Icons/Common/star_32x32.png")),
                             QIcon::Normal, QIcon::On);
    m_favoriteIcon.addPixmap(QPixmap(QStringLiteral(":/Icons/Common/star-off_32x32.png")),
                             QIcon::Normal, QIcon::Off);
}

ContentItemDelegate::~ContentItemDelegate() = default;

void ContentItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (index.column() != kDelegateFavoriteColumn) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    // The base class does not paint this column, so the selection background is filled in here,
    // before the return for libraries, which have no star but must still look selected.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());
    if (index.data(ContentModel::IsLibraryRole).toBool())
        return;
    painter->save();
    QStyleOptionViewItem centred(option);
    centred.displayAlignment = Qt::AlignCenter;
    drawFocus(painter, centred, option.rect);
    const bool favorite = index.data(ContentModel::FavoriteRole).toBool();
    m_favoriteIcon.paint(painter, option.rect, Qt::AlignCenter, QIcon::Normal,
                         favorite ? QIcon::On : QIcon::Off);
    painter->restore();
}

QWidget* ContentItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    // No text editor opens on the star: ContentBrowser::activatedItem toggles the flag instead.
    if (index.column() == kDelegateFavoriteColumn)
        return nullptr;
    if (IsLibraryNameCell(index)) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setValidator(new QRegExpValidator(
            QRegExp(QLatin1String(kLibraryNamePattern), Qt::CaseSensitive, QRegExp::RegExp), edit));
        return edit;
    }
    return QItemDelegate::createEditor(parent, option, index);
}

void ContentItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && IsLibraryNameCell(index)) {
        edit->setText(index.data(ContentModel::NameRole).toString());
        return;
    }
    QItemDelegate::setEditorData(editor, index);
}

void ContentItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || !IsLibraryNameCell(index)) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // setText in setEditorData clears the modified flag, so closing the editor without typing does
    // not rename the library to its own name.
    if (!edit->isModified())
        return;
    QString text = edit->text();
    // Text that is not fully acceptable is dropped and the library keeps its name. validate() may
    // change its argument, hence the copy in text.
    if (const QValidator* validator = edit->validator()) {
        int position = 0;
        if (validator->validate(text, position) != QValidator::Acceptable)
            return;
    }
    // The pattern lets a trailing dot through while typing; a stored name may not end in one.
    if (text.endsWith(QLatin1Char('.')))
        return;
    model->setData(index, QVariant(text), Qt::EditRole);
}

} // namespace orv
