/*
 * Completes dotted names of the form class.property from a two-level tree, with classes at the top
 * and properties below them. setNames builds and sorts that tree from a flat list, and a later
 * call replaces it. During completion splitPath cuts the typed text into one part per tree level,
 * and pathFromIndex joins the levels of an entry back into text.
 */
#include "svframework/Widgets/FdoPropCompleter.h"

#include <QStandardItem>
#include <QStandardItemModel>

namespace orv {

FdoPropCompleter::FdoPropCompleter(QObject* parent) : QCompleter(parent) {}

FdoPropCompleter::FdoPropCompleter(const QStringList& names, QObject* parent) : QCompleter(parent) {
    setCompletionMode(QCompleter::PopupCompletion);
    setCaseSensitivity(Qt::CaseInsensitive);
    setNames(names);
}

FdoPropCompleter::~FdoPropCompleter() = default;

void FdoPropCompleter::setNames(const QStringList& names) {
    // Owned by the completer, which deletes the previous model it owned.
    auto* model = new QStandardItemModel(this);
    for (const QString& name : names) {
        if (!name.contains(QLatin1Char('.'))) {
            model->appendRow(new QStandardItem(name));
            continue;
        }
        // Only the class and the first property level are completed.
        const QStringList parts = name.split(QLatin1Char('.'), Qt::KeepEmptyParts);
        const QString& className = parts.at(0);
        QStandardItem* classItem = nullptr;
        // Dotted names of one class share a top row: "Road.Width" and "Road.Lanes" give one Road
        // with two children.
        for (int row = 0; row < model->rowCount() && !classItem; ++row) {
            QStandardItem* item = model->item(row);
            if (item->text() == className)
                classItem = item;
        }
        if (!classItem) {
            classItem = new QStandardItem(className);
            model->appendRow(classItem);
        }
        classItem->appendRow(new QStandardItem(parts.at(1)));
    }
    model->sort(0, Qt::AscendingOrder);
    setModel(model);
}

QStringList FdoPropCompleter::splitPath(const QString& path) const {
    return path.split(QLatin1Char('.'), Qt::KeepEmptyParts);
}

QString FdoPropCompleter::pathFromIndex(const QModelIndex& index) const {
    QStringList parts;
    // Climbs from the entry to the root, prepending each text, so Width under Road gives
    // "Road.Width" and not just "Width".
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        parts.prepend(i.data(completionRole()).toString());
    return parts.join(QLatin1Char('.'));
}

} // namespace orv
