/*
 * Walks from the application to its active document, that document's explorer model and the item
 * of the class, checking each step, so that a caller may ask at any time and has only an invalid
 * QVariant to handle.
 */
#include "ExplorerClassData.h"

#include <memory>

#include <QModelIndex>

#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"

namespace orv {

QVariant ActiveExplorerClassData(const QString& className, int role) {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    const std::shared_ptr<ModelExplorerModel> explorer =
        document ? document->GetModelExplorerModel() : nullptr;
    if (!explorer)
        return QVariant();
    const QModelIndex item = explorer->getModelExplorerItemIndex(className);
    return item.isValid() ? item.data(role) : QVariant();
}

} // namespace orv
