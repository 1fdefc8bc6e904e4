/*
 * Finds the link of a feature and opens it. The first non-empty text wins: the row's own link,
 * then the link of its data source, then the default that the model explorer holds for the class.
 * Placeholders in that text are filled from the columns of the same row. openFeatureLink turns the
 * result into a URL and gives it to openLinkUrl, which may redirect a local path into the model's
 * data folder.
 */
#include "svframework/FeatureLink.h"

#include <memory>

#include <QDesktopServices>
#include <QFileInfo>

#include "ExplorerClassData.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "LinkTemplate.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"

namespace orv {

namespace {

// A null text becomes an empty string, which the callers treat the same as a missing link.
QString textOf(const fdo::Value& value) {
    const wchar_t* text = value.AsString();
    return text ? QString::fromWCharArray(text) : QString();
}

// The link of the row's data source, empty when it has none.
QString dataSourceLink(const std::shared_ptr<Database>& db, const QString& guid) {
    DataSource source(db);
    FdoPtr<FdoFilter> filter(DataSource::CreateFilterByGUID(guid.toStdWString()));
    QString link;
    if (source.querySequential(filter) && source.readNext())
        link = QString::fromStdWString(source.getLink());
    source.endQuery();
    return link;
}

} // namespace

QString featureLinkUrl(const ObjectInfo::ClassFeatureID& feature) {
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    const wchar_t* className = db ? db->GetDBClassName(feature.first) : nullptr;
    if (!className || !*className)
        return QString();
    // The model keeps this thread's connection; it is not given back here.
    fdo::Database* connection = ModelCity::GetActiveDBsPooledConnection();
    if (!connection)
        return QString();
    fdo::Table* table = (*connection)[className];
    if (!table || !table->Def())
        return QString();
    const fdo::TableDef& def = *table->Def();
    const int linkColumn = def.IndexOf(CityObject::_Link);
    // Without a link column the search ends here: neither the data source nor the class default is
    // tried.
    if (linkColumn < 0)
        return QString();
    QString link;
    try {
        const fdo::Row* row = table->Query(feature.second);
        if (!row) {
            table->EndQuery();
            return QString();
        }
        if (!(*row)[linkColumn].IsNull())
            link = textOf((*row)[linkColumn]);
        const int sourceColumn = def.IndexOf(CityObject::_DataSourceID);
        if (link.isEmpty() && sourceColumn >= 0 && !(*row)[sourceColumn].IsNull())
            link = dataSourceLink(db, textOf((*row)[sourceColumn]));
        // The class default comes last because it is the same for the whole class, while the two
        // sources before it belong to the row.
        if (link.isEmpty())
            link =
                ActiveExplorerClassData(QString::fromWCharArray(className), MxLinkRole).toString();
        if (!link.isEmpty()) {
            link = ExpandLinkTemplate(link, [&](const QString& name, QString& value) {
                const int column = def.IndexOf(name.toStdWString().c_str());
                if (column < 0)
                    return false;
                const int type = def[column].Type();
                // This range test relies on the order of the type constants in ColumnDef: only
                // types from Boolean to String are turned into text. For other types, unknown
                // columns and nulls the placeholder is replaced by nothing.
                if (type < fdo::ColumnDef::Boolean || type > fdo::ColumnDef::String ||
                    (*row)[column].IsNull())
                    return false;
                value = textOf((*row)[column]);
                return true;
            });
        }
        // The lookup above reads from the row, so the query may end only after the template is
        // expanded.
        table->EndQuery();
    } catch (FdoException* e) {
        // Like every other miss, an unreadable row has no link.
        const FdoCaught caught(e);
        // The query is ended on this path too, since the connection stays with the thread and is
        // used again.
        table->EndQuery();
        return QString();
    }
    return link;
}

bool openLinkUrl(const QUrl& url) {
    QUrl target = url;
    const QString local = url.toLocalFile();
    // For a web address toLocalFile is empty, so the URL is opened as it is. Only a local file
    // that does not exist is looked for under the data folder, and if it is not there either, the
    // original URL is still tried.
    if (!local.isEmpty() && !QFileInfo::exists(local)) {
        const QString found = ModelDataFolderFile(local);
        if (!found.isEmpty())
            target = QUrl::fromLocalFile(found);
    }
    return QDesktopServices::openUrl(target);
}

bool openFeatureLink(const ObjectInfo::ClassFeatureID& feature) {
    const QString link = featureLinkUrl(feature);
    if (link.isEmpty())
        return false;
    return openLinkUrl(QUrl::fromUserInput(link));
}

} // namespace orv
