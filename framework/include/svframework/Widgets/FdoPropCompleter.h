#pragma once

#include <QCompleter>
#include <QStringList>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Completes property names of the form "Class.Property" one level at a time: first the class,
// then, after the dot, the properties of that class. Names without a dot complete as they are.
class SVFRAMEWORK_EXPORT FdoPropCompleter : public QCompleter {
    Q_OBJECT

public:
    explicit FdoPropCompleter(QObject* parent = nullptr);
    // Popup completion that ignores case, over the names.
    explicit FdoPropCompleter(const QStringList& names, QObject* parent = nullptr);
    ~FdoPropCompleter() override;

    // Replaces the model by one item per class with a child per property, sorted.
    void setNames(const QStringList& names);

    QStringList splitPath(const QString& path) const override;
    QString pathFromIndex(const QModelIndex& index) const override;
};

} // namespace orv
