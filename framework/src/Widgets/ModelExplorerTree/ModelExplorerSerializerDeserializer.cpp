/*
 * Saves the model explorer tree as XML, and rebuilds it from the database schema plus that XML. A
 * load first builds a default tree of categories and their classes, then swaps in saved rows by
 * class name, sorts, and writes the result back. The schema thus decides which classes appear,
 * while the file supplies their looks and the subsets below them. Writing recurses through the
 * items; reading recurses between elementToItemRow and ReadChildren. ModelExplorerSchema holds the
 * class data with an index by name, which both load steps use.
 */
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerSerializerDeserializer.h"

#include <map>
#include <string>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QFile>
#include <QFileInfo>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QXmlStreamWriter>

#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "svcore/files/FolderFile.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Utils/SchemaUtil.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svxmlguard/XmlGuard.h"

namespace orv {

namespace {

// The writer and the reader share these names, so changing one makes files already saved
// unreadable or drops part of their content.
const QString kMxRoot = QStringLiteral("ModelExplorer");
const QString kMxVersion = QStringLiteral("1.0");
const QString kMxCategory = QStringLiteral("Category");
const QString kMxFeature = QStringLiteral("Feature");
const QString kMxSubType = QStringLiteral("SubType");

QString MxBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Stored texts carry ">" as "&gt;", which the writer escapes once more.
QString MxEncode(QString text) {
    // A text "A > 5" becomes "A &gt; 5" here and "A &amp;gt; 5" in the file.
    return text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// The value of the element's only child when that is a text node, else empty.
QString MxElementText(const QDomElement& element) {
    if (element.isNull())
        return QString();
    const QDomNode child = element.firstChild();
    if (child.isNull() || !child.nextSibling().isNull() || !child.isText())
        return QString();
    // The parser has already undone the writer's own escaping, so only the "&gt;" put in by
    // MxEncode is left to turn back.
    return child.nodeValue().replace(QLatin1String("&gt;"), QLatin1String(">"));
}

QString MxChildText(const QDomElement& element, const QString& name) {
    return MxElementText(element.firstChildElement(name));
}

void WriteMxText(QXmlStreamWriter& w, const QString& name, const QString& text) {
    w.writeTextElement(name, MxEncode(text));
}

// Adds child elements to the element that is open, so call it only after that element's attributes
// are written: the stream writer takes no attributes once content has begun. An empty icon path or
// an invalid colour leaves its element out.
void WriteIconAndColor(QXmlStreamWriter& w, const QStandardItem* item) {
    const auto* mx = dynamic_cast<const AModelExplorerItem*>(item);
    const QString icon = mx ? mx->iconPath() : QString();
    if (!icon.isEmpty())
        WriteMxText(w, QStringLiteral("IconPath"), icon);
    const QColor color = item->data(MxColorRole).value<QColor>();
    if (color.isValid()) {
        w.writeStartElement(QStringLiteral("Color"));
        // QColor::name() gives only "#rrggbb", so the alpha travels as an attribute:
        // half-transparent red is "#ff0000" with alpha 128.
        w.writeAttribute(QStringLiteral("alpha"), QString::number(color.alpha()));
        w.writeCharacters(MxEncode(color.name()));
        w.writeEndElement();
    }
}

bool IsProposalSubset(const QStandardItem* item) {
    return item->type() == MxSubsetKind && !item->data(MxProposalRole).toString().isEmpty();
}

// Writes an item and, recursively, its first-column children. The element stays open while the
// children are written, which nests them inside it, and is closed at the end. A kind that is not
// saved returns before anything is opened, so starts and ends stay paired; its children are
// skipped with it.
void WriteItem(QXmlStreamWriter& w, const QStandardItem* item) {
    const int kind = item->type();
    if (kind == MxCategoryKind) {
        w.writeStartElement(kMxCategory);
        // For base layers the two flags are kept once, on the category. For other classes they are
        // written on each feature instead, under the opposite test below.
        if (item->data(MxBaseLayerRole).toBool()) {
            w.writeAttribute(QStringLiteral("visible"), MxBool(item->data(MxVisibleRole).toBool()));
            w.writeAttribute(QStringLiteral("lod"), MxBool(item->data(MxLODRole).toBool()));
        }
        w.writeAttribute(QStringLiteral("name"), item->text());
        WriteIconAndColor(w, item);
    } else if (kind == MxFeatureTypeKind) {
        w.writeStartElement(kMxFeature);
        w.writeAttribute(QStringLiteral("className"), item->data(MxClassNameRole).toString());
        w.writeAttribute(QStringLiteral("selectable"),
                         MxBool(item->data(MxSelectableRole).toBool()));
        if (!item->data(MxBaseLayerRole).toBool()) {
            w.writeAttribute(QStringLiteral("visible"), MxBool(item->data(MxVisibleRole).toBool()));
            w.writeAttribute(QStringLiteral("lod"), MxBool(item->data(MxLODRole).toBool()));
        }
        const QString toolTip = item->data(MxToolTipRole).toString();
        if (!toolTip.isEmpty())
            WriteMxText(w, QStringLiteral("ToolTip"), toolTip);
        const QString link = item->data(MxLinkRole).toString();
        if (!link.isEmpty())
            WriteMxText(w, QStringLiteral("Link"), link);
        WriteIconAndColor(w, item);
    } else if (kind == MxSubsetKind) {
        // Proposal subsets have no id; they live until the proposal goes or the next binding.
        if (IsProposalSubset(item))
            return;
        w.writeStartElement(kMxSubType);
        w.writeAttribute(QStringLiteral("className"), item->data(MxClassNameRole).toString());
        w.writeAttribute(QStringLiteral("id"),
                         QString::number(item->data(MxSubsetIdRole).toULongLong()));
        w.writeTextElement(QStringLiteral("PrettyPrint"), MxEncode(item->text()));
        // The cast has no check of its own; it relies on items of this kind being SubTypeItem
        // objects.
        const auto* subset = static_cast<const SubTypeItem*>(item);
        WriteMxText(w, QStringLiteral("FdoExpression"), subset->fdoExpression());
        WriteIconAndColor(w, item);
    } else {
        return;
    }
    for (int r = 0; r < item->rowCount(); ++r)
        if (const QStandardItem* child = item->child(r, 0))
            WriteItem(w, child);
    w.writeEndElement();
}

// Appends the rows for the nested elements to the item: first the Feature elements, then the
// SubType elements, whatever their order in the document. One unusable child fails the whole
// element. Rows appended before that belong to the item by then and go when the caller deletes it.
bool ReadChildren(const QDomElement& element, const ModelExplorerSchema& schema,
                  QStandardItem* item) {
    for (const QString& name : {kMxFeature, kMxSubType}) {
        for (QDomElement child = element.firstChildElement(name); !child.isNull();
             child = child.nextSiblingElement(name)) {
            QList<QStandardItem*> row;
            if (!ModelExplorerSerializerDeserializer::elementToItemRow(child, schema, row))
                return false;
            item->appendRow(row);
        }
    }
    return true;
}

} // namespace

// ---- ModelExplorerSchema ----

ModelExplorerSchema::ModelExplorerSchema(std::vector<Class> classes)
    : m_classes(std::move(classes)) {
    // Positions are stored rather than pointers, so the index still fits after the schema is
    // copied or moved. When a name occurs twice, the first class keeps it.
    m_byName.reserve(static_cast<int>(m_classes.size()));
    for (size_t i = 0; i < m_classes.size(); ++i)
        if (!m_byName.contains(m_classes[i].name))
            m_byName.insert(m_classes[i].name, static_cast<int>(i));
}

// Takes one class per table, in table order, with the table's tag as the class type and the
// display texts from the schema info. The order matters later, because buildDefaultExplorerTree
// goes through each category backwards.
ModelExplorerSchema ModelExplorerSchema::FromDatabase(const Database& db) {
    const fdo::DatabaseDef& tables = db.Schema();
    const SchemaInfo& info = db.GetSchemaInfo();
    std::vector<Class> classes;
    classes.reserve(static_cast<size_t>(tables.Count()));
    for (int i = 0; i < tables.Count(); ++i) {
        const fdo::TableDef& table = tables[i];
        Class c;
        const std::wstring name = table.Name();
        c.name = QString::fromStdWString(name);
        c.classType = table.Tag();
        c.displayName = QString::fromStdWString(info.displayName(name));
        c.category = QString::fromStdWString(info.category(name));
        c.icon = QString::fromStdWString(info.icon(name));
        c.toolTip = QString::fromStdWString(info.toolTip(name));
        classes.push_back(std::move(c));
    }
    return ModelExplorerSchema(std::move(classes));
}

// Returns null for an unknown name. The pointer leads into this schema's own list, so it must not
// outlive the schema.
const ModelExplorerSchema::Class* ModelExplorerSchema::find(const QString& name) const {
    const auto found = m_byName.constFind(name);
    return found == m_byName.constEnd() ? nullptr : &m_classes[static_cast<size_t>(*found)];
}

// ---- ModelExplorerSerializerDeserializer ----

QString ModelExplorerSerializerDeserializer::FileName() {
    return QStringLiteral("ModelExplorer.xml");
}

// The text is translated once, at the first call, and then kept. Translators must be installed
// before that call to have an effect. The same text labels the category and finds it again in the
// file.
const QString& ModelExplorerSerializerDeserializer::BaseLayerCategoryName() {
    static const QString name =
        QCoreApplication::translate("orv::ModelExplorer", "Base Model Layers");
    return name;
}

// Type 101 counts as a base layer here, although buildDefaultExplorerTree skips every type up to
// 200 before it asks.
bool ModelExplorerSerializerDeserializer::IsBaseLayerType(int classType) {
    switch (classType) {
    case 101:
    case 201:
    case 202:
    case 205:
    case 206:
        return true;
    default:
        return false;
    }
}

// Throws away the rows the model holds and fills it from the schema alone. Classes are first
// grouped by category text, then one category row is built per group with its feature rows below.
void ModelExplorerSerializerDeserializer::buildDefaultExplorerTree(
    QStandardItemModel& model, const ModelExplorerSchema& schema, const QColor& defaultColor) {
    model.setRowCount(0);
    model.setColumnCount(MxColumnCount);
    // Category text to its classes in the order collected.
    std::map<QString, std::vector<const ModelExplorerSchema::Class*>> categories;
    for (const ModelExplorerSchema::Class& c : schema.classes()) {
        // Type 200 is left out, 201 is the lowest that gets a row.
        if (c.classType <= 200)
            continue;
        // A base layer type goes to the common base category even if the schema names another one
        // for it.
        QString category = IsBaseLayerType(c.classType) ? BaseLayerCategoryName() : c.category;
        if (category.isEmpty())
            category = QCoreApplication::translate("orv::ModelExplorer", "Undefined Category");
        categories[category].push_back(&c);
    }
    for (const auto& entry : categories) {
        QStandardItem* categoryItem = nullptr;
        QList<QStandardItem*> categoryRow;
        // Latest collected first.
        for (auto it = entry.second.rbegin(); it != entry.second.rend(); ++it) {
            const ModelExplorerSchema::Class& c = **it;
            const bool base = IsBaseLayerType(c.classType);
            const QString icon =
                c.icon.isEmpty() ? SchemaUtil::GetDefaultIconPath(c.classType) : c.icon;
            QList<QStandardItem*> row = ModelExplorerModel::createFeatureTypeRow(
                base, c.name, c.displayName, defaultColor, true, true, true, c.toolTip, icon,
                QString());
            // The category row is made together with its first feature row and takes its base flag
            // from that class, the one collected last.
            if (!categoryItem) {
                categoryRow = ModelExplorerModel::createCategoryRow(entry.first, base, true, true);
                categoryItem = categoryRow.first();
            }
            categoryItem->appendRow(row);
        }
        if (categoryItem)
            model.appendRow(categoryRow);
    }
    model.sort(0, Qt::AscendingOrder);
}

// Lays the saved settings over a tree that is already built. Each return of false comes before the
// tree is touched, so after a missing, refused or malformed file the default tree is intact.
// Classes found only in the file add no row.
bool ModelExplorerSerializerDeserializer::applyModelExplorerFile(QStandardItemModel& model,
                                                                 const ModelExplorerSchema& schema,
                                                                 const QString& path) {
    if (!QFileInfo::exists(path))
        return false;
    // Qt's DOM parser recurses into nested elements: a file passes the size and nesting check
    // before it reads it.
    std::string raw;
    std::string refusal;
    if (!XmlGuard::ReadFile(path.toStdString(), raw, refusal)) {
        ORV_LOG_ERROR(QString::fromStdString(refusal).toStdWString());
        return false;
    }
    QByteArray bytes = QByteArray::fromStdString(raw);
    // Written with CR LF; read as text, whichever line ends it has.
    bytes.replace("\r\n", "\n");
    QDomDocument document;
    QString error;
    int line = 0;
    if (!document.setContent(bytes, false, &error, &line)) {
        ORV_LOG_WARN("ModelExplorer.xml is not well-formed (line "
                     << line << "): " << error.toStdWString());
        return false;
    }
    const QDomElement root = document.documentElement();
    // Only a version "1.0" explorer file is read; any other leaves the default tree.
    if (root.tagName() != kMxRoot || root.attribute(QStringLiteral("version")) != kMxVersion)
        return true;

    // Class names and category names are compared as values, never pasted into a query, so
    // that any class name a model may hold is matched as itself. The first element of a name
    // in document order counts.
    QDomElement baseCategory;
    QHash<QString, QDomElement> features;
    for (QDomElement category = root.firstChildElement(kMxCategory); !category.isNull();
         category = category.nextSiblingElement(kMxCategory)) {
        if (baseCategory.isNull() &&
            category.attribute(QStringLiteral("name")) == BaseLayerCategoryName())
            baseCategory = category;
        // Features are gathered across all categories, so a class that has since moved to another
        // category still finds its saved settings.
        for (QDomElement feature = category.firstChildElement(kMxFeature); !feature.isNull();
             feature = feature.nextSiblingElement(kMxFeature)) {
            const QString className = feature.attribute(QStringLiteral("className"));
            if (!features.contains(className))
                features.insert(className, feature);
        }
    }

    for (int r = 0; r < model.rowCount(); ++r) {
        QStandardItem* category = model.item(r, 0);
        if (!category)
            continue;
        if (category->data(MxBaseLayerRole).toBool() && !baseCategory.isNull()) {
            // A missing attribute counts as true, so it shows the base layers. If present, only
            // the exact text "true" turns the flag on; "1" turns it off.
            category->setData(baseCategory.attribute(QStringLiteral("visible"), MxBool(true)) ==
                                  QLatin1String("true"),
                              MxVisibleRole);
            category->setData(baseCategory.attribute(QStringLiteral("lod"), MxBool(true)) ==
                                  QLatin1String("true"),
                              MxLODRole);
        }
        for (int c = 0; c < category->rowCount(); ++c) {
            const QStandardItem* child = category->child(c, 0);
            if (!child)
                continue;
            const auto found = features.constFind(child->data(MxClassNameRole).toString());
            if (found == features.constEnd())
                continue;
            QList<QStandardItem*> row;
            // An element that can't be turned into a row leaves the default row of that class in
            // place.
            if (!elementToItemRow(*found, schema, row))
                continue;
            // The replacement is complete before the old row goes. Taking one row out and putting
            // one in at the same position keeps the row count, so the loop index stays right. The
            // removal deletes the old item, so child must not be used after it.
            category->removeRow(c);
            category->insertRow(c, row);
        }
    }
    return true;
}

// Builds the row for one element and everything nested in it. On true the caller owns the items
// until it inserts them in a model or an item; on false the row is empty. The row is cleared at
// the start without deleting its items, so pass one whose items have already been handed over.
bool ModelExplorerSerializerDeserializer::elementToItemRow(const QDomElement& element,
                                                           const ModelExplorerSchema& schema,
                                                           QList<QStandardItem*>& row) {
    row.clear();
    const QString tag = element.tagName();
    if (tag == kMxCategory) {
        const QString name = element.attribute(QStringLiteral("name"));
        if (name.isEmpty())
            return false;
        // Unlike in applyModelExplorerFile, everything but the exact text "false" counts as true
        // here, so both a missing attribute and "1" give a visible category.
        const bool visible = element.attribute(QStringLiteral("visible")) != QLatin1String("false");
        const bool lod = element.attribute(QStringLiteral("lod")) != QLatin1String("false");
        row = ModelExplorerModel::createCategoryRow(name, name == BaseLayerCategoryName(), visible,
                                                    lod);
    } else if (tag == kMxFeature || tag == kMxSubType) {
        const QString icon = MxChildText(element, QStringLiteral("IconPath"));
        const QString className = element.attribute(QStringLiteral("className"));
        const QDomElement colorElement = element.firstChildElement(QStringLiteral("Color"));
        const QString colorName = MxElementText(colorElement);
        // Icon, class name, colour and alpha are all required. If one is missing the element is
        // refused, and through ReadChildren so is the element around it.
        if (icon.isEmpty() || className.isEmpty() || colorName.isEmpty() ||
            !colorElement.hasAttribute(QStringLiteral("alpha")))
            return false;
        QColor color(colorName);
        color.setAlpha(colorElement.attribute(QStringLiteral("alpha")).toInt());
        if (tag == kMxFeature) {
            // A class the schema doesn't know still gets a row, as a non-base type with an empty
            // display name.
            const ModelExplorerSchema::Class* c = schema.find(className);
            const bool base = c && IsBaseLayerType(c->classType);
            auto flag = [&element](const char* name) {
                // A missing attribute gives false here, as only the exact text "true" counts.
                return element.attribute(QLatin1String(name)) == QLatin1String("true");
            };
            row = ModelExplorerModel::createFeatureTypeRow(
                base, className, c ? c->displayName : QString(), color, flag("selectable"),
                flag("lod"), flag("visible"), MxChildText(element, QStringLiteral("ToolTip")), icon,
                MxChildText(element, QStringLiteral("Link")));
        } else {
            const QString expression = MxChildText(element, QStringLiteral("FdoExpression"));
            const QString name = MxChildText(element, QStringLiteral("PrettyPrint"));
            bool ok = false;
            const qulonglong id = element.attribute(QStringLiteral("id")).toULongLong(&ok);
            // A subset needs a filter expression, a name and a nonzero id: "12" is taken, while
            // "0", "abc" and a missing id are refused.
            if (expression.isEmpty() || name.isEmpty() || !ok || id == 0)
                return false;
            row = ModelExplorerModel::createSubsetRow(
                id, className, name, element.attribute(QStringLiteral("proposalName")), expression,
                color, icon);
        }
    } else {
        return false;
    }
    // Children hang below the first column's item. No model owns the row yet, so on failure it is
    // deleted here, along with the children already attached to it.
    if (!ReadChildren(element, schema, row.first())) {
        qDeleteAll(row);
        row.clear();
        return false;
    }
    return true;
}

// Builds the whole document in memory first and hands it over in a single write, whose result is
// returned. Only first-column items are visited, and proposal subsets are left out by WriteItem.
bool ModelExplorerSerializerDeserializer::saveModelExplorer(const QStandardItemModel& model,
                                                            const QString& path) {
    QByteArray text;
    {
        // The inner block ends the writer's life before the text it writes into is trimmed and
        // changed below.
        QXmlStreamWriter w(&text);
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(1);
        w.writeDTD(QStringLiteral("<!DOCTYPE ModelExplorer>"));
        w.writeStartElement(kMxRoot);
        w.writeAttribute(QStringLiteral("version"), kMxVersion);
        for (int r = 0; r < model.rowCount(); ++r)
            if (const QStandardItem* item = model.item(r, 0))
                WriteItem(w, item);
        w.writeEndElement();
    }
    // The writer puts a line break before its first output.
    while (text.startsWith('\n'))
        text.remove(0, 1);
    // The final line break must be added before the replacement below, so that it becomes CR LF
    // like the others.
    if (!text.endsWith('\n'))
        text.append('\n');
    text.replace("\n", "\r\n");
    // The file lies in the model's folder, which may have come from someone else: never
    // written through a link in its place, and replaced whole.
    const QFileInfo target(path);
    return FolderFile::Write(target.absolutePath().toStdWString(), target.fileName().toStdWString(),
                             text.constData(), static_cast<std::size_t>(text.size()));
}

// The steps depend on their order: the default tree supplies the rows that the file's settings
// replace, and the save comes last so that it records the merged and sorted tree.
void ModelExplorerSerializerDeserializer::loadModelExplorer(QStandardItemModel& model,
                                                            const ModelExplorerSchema& schema,
                                                            const QString& path,
                                                            const QColor& defaultColor) {
    buildDefaultExplorerTree(model, schema, defaultColor);
    // Testing for the file first keeps a first load, with no file yet, from being logged as an
    // error.
    if (QFileInfo::exists(path) && !applyModelExplorerFile(model, schema, path))
        ORV_LOG_ERROR("Can't read modelexplorer information from existing configuration");
    // Sorted again because the swapped-in rows bring their nested rows in document order.
    model.sort(0, Qt::AscendingOrder);
    // Writing back creates the file on a first load. Later it adds elements for classes new to the
    // schema and drops those of classes that are gone.
    saveModelExplorer(model, path);
}

} // namespace orv
