#pragma once

#include <QString>
#include <QVariant>

namespace orv {

// What the active document's model explorer holds for a feature class's own item (the class
// name with no subset) under `role`: its default link or tooltip template. Invalid when there
// is no document, no explorer or no such item.
QVariant ActiveExplorerClassData(const QString& className, int role);

} // namespace orv
