#pragma once

#include <vector>

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QDomElement;
class QStandardItem;
class QStandardItemModel;

namespace orv {

class Database;

// What the explorer takes from a model's schema: its feature classes in schema order with their
// class type (table tag) and display data.
class SVFRAMEWORK_EXPORT ModelExplorerSchema {
public:
    struct Class {
        QString name;
        int classType = 0;
        QString displayName;
        QString category;
        QString icon;
        QString toolTip;
    };

    ModelExplorerSchema() = default;
    explicit ModelExplorerSchema(std::vector<Class> classes);
    // The tables of the model database and the display data of its schema information.
    static ModelExplorerSchema FromDatabase(const Database& db);

    const std::vector<Class>& classes() const { return m_classes; }
    // Null for a class the schema does not have.
    const Class* find(const QString& name) const;

private:
    std::vector<Class> m_classes;
    QHash<QString, int> m_byName;
};

// "ModelExplorer.xml": the default explorer tree built from the schema, the user's stored
// state laid over it, and the tree written back.
class SVFRAMEWORK_EXPORT ModelExplorerSerializerDeserializer {
public:
    // The file name in the model's data folder.
    static QString FileName();
    // The category that holds the base layers ("Base Model Layers", translated).
    static const QString& BaseLayerCategoryName();
    // Terrain textures, water covers, coverages, transportation and railways.
    static bool IsBaseLayerType(int classType);

    // Builds the default tree, lays the file over it when it exists, sorts and writes back.
    static void loadModelExplorer(QStandardItemModel& model, const ModelExplorerSchema& schema,
                                  const QString& path, const QColor& defaultColor);
    // Writes the whole tree through a temporary file renamed into place; false, with an error
    // in the log and the old file kept, when it cannot be written or a symbolic link stands in
    // its place.
    static bool saveModelExplorer(const QStandardItemModel& model, const QString& path);
    static void buildDefaultExplorerTree(QStandardItemModel& model,
                                         const ModelExplorerSchema& schema,
                                         const QColor& defaultColor);
    // False when the file does not exist or cannot be opened; a file that is not a version
    // "1.0" explorer file is read through without effect.
    static bool applyModelExplorerFile(QStandardItemModel& model, const ModelExplorerSchema& schema,
                                       const QString& path);
    // The row an element describes, children included; false (and an empty row) when the
    // element or one of its children lacks a required part.
    static bool elementToItemRow(const QDomElement& element, const ModelExplorerSchema& schema,
                                 QList<QStandardItem*>& row);
};

} // namespace orv
