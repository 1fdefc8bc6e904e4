/*
 * Presents one class of a feature database as a Qt table that reads its rows on demand, and runs
 * selection, subset creation, deletion and CSV export for it. An initialize call sets connection,
 * class and filter; runQuery then builds a cursor over the row identities, data() pulls whole rows
 * through it into a bounded cache, and countAllRows later settles the number of rows. m_visible
 * translates view columns into table columns throughout. Cached rows are keyed by position, so
 * whatever changes the query or the order must empty the cache as well.
 */
#include "svframework/Model/FdoTableModel.h"

#include <limits>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include "LazyScroller.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "svcore/BBox.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/FeatureSet.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/Database.h"
#include "svdata/DatabaseObject.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"

namespace orv {

namespace {

QString TableTr(const char* text) {
    return QCoreApplication::translate("orv::FdoTableModel", text);
}

void Critical(const char* title, const char* text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Critical;
    box.title = TableTr(title).toStdWString();
    box.text = TableTr(text).toStdWString();
    box.buttons = UiPrompt::Ok;
    UiPrompt::Ask(box);
}

// Hands a vector of ids to interfaces that expect an enumeration. It keeps a reference, so the
// vector must outlive it, and it can be walked only once because m_next never goes back.
class IdList : public IEnumeration<std::int64_t> {
public:
    explicit IdList(const std::vector<long long>& ids) : m_ids(ids) {}
    bool Next(std::int64_t& id) override {
        if (m_next >= m_ids.size())
            return false;
        id = m_ids[m_next++];
        return true;
    }

private:
    const std::vector<long long>& m_ids;
    std::size_t m_next = 0;
};

// A cell holding the separator, a blank, a double quote or a line break would change the
// row's layout unless it is enclosed; the quotes inside are doubled either way.
QString CsvCell(QString text) {
    // Doubling has to come before enclosing, or the outer quotes would be doubled too: 5" pipe
    // becomes "5"" pipe".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char(' ')) ||
        text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r')) ||
        text.contains(QLatin1Char('\n')))
        text = QStringLiteral("\"%1\"").arg(text);
    return text;
}

} // namespace

FdoTableModel::FdoTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_countLater(new QTimer(this)) {
    // A single shot with interval 0 fires once control is back in the event loop, so the count
    // does not hold up the call that opened the class.
    m_countLater->setSingleShot(true);
    m_countLater->setInterval(0);
    connect(m_countLater, &QTimer::timeout, this, &FdoTableModel::countAllRows);
}

FdoTableModel::~FdoTableModel() {
    // The cursor holds a connection of the pool: it goes before the model's own one.
    m_cursor.reset();
    m_pooled.reset();
}

// Drops what belongs to the current query, including a pending count that would otherwise fire for
// it. Connection, class name and filter stay, so a later updateModel() can run the same query
// again.
void FdoTableModel::clear() {
    m_sortOrder = 0;
    m_sortColumn.clear();
    m_cache.clear();
    m_cacheOrder.clear();
    m_visible.clear();
    m_table = nullptr;
    m_displayName.clear();
    m_countLater->stop();
    m_cursor.reset();
}

// Rebuilds the cursor from the stored class, filter and sort settings. An unknown class leaves
// table and cursor null, which the other methods treat as an empty model. An FdoException, for
// instance from a filter that does not parse, passes through to the caller, and each caller
// catches it.
void FdoTableModel::runQuery() {
    m_countLater->stop();
    m_cursor.reset();
    m_table = nullptr;
    if (!m_connection || !m_connection->Def())
        return;
    m_table = (*m_connection->Def())[m_className.toStdWString().c_str()];
    if (!m_table)
        return;
    // The definition may list a class whose table the connection cannot supply; such a class is
    // treated like an unknown one.
    if (!(*m_connection)[m_table->Name()]) {
        m_table = nullptr;
        return;
    }
    FdoPtr<FdoFilter> filter;
    if (!m_filter.isEmpty())
        filter = FdoFilter::Parse(m_filter.toStdWString().c_str());
    // The identities are read only as far as the view asks, so that opening a large class
    // costs its first screen; the count of its rows follows once that could show.
    auto cursor = std::make_shared<LazyScroller>(m_connection, m_table, filter.p, m_sortColumn,
                                                 m_sortOrder == 0);
    // A cursor that already knows its exact count needs no second pass, so the timer starts only
    // for a provisional one.
    if (!cursor->Counted())
        m_countLater->start();
    m_cursor = std::move(cursor);
}

// Reports more rows until the cursor has been counted. A valid parent is refused because the rows
// of a table have no children.
bool FdoTableModel::canFetchMore(const QModelIndex& parent) const {
    const auto* lazy = dynamic_cast<const LazyScroller*>(m_cursor.get());
    return !parent.isValid() && lazy && !lazy->Counted();
}

// Does not fetch in portions: the first request settles the full count, after which canFetchMore
// is false. Row contents are still read only when data() asks for them.
void FdoTableModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid())
        countAllRows();
}

// Reached from the timer, from fetchMore and from the CSV export, whichever comes first; later
// calls return early because the cursor is then counted.
void FdoTableModel::countAllRows() {
    m_countLater->stop();
    auto* lazy = dynamic_cast<LazyScroller*>(m_cursor.get());
    if (!lazy || lazy->Counted())
        return;
    const int shown = rowCount();
    int all = shown;
    try {
        all = static_cast<int>(lazy->CountAll());
    } catch (FdoException* e) {
        ORV_LOG_ERROR("Failed to read FDO data.");
        const FdoCaught caught(e);
        // A failed count leaves the cursor as it is, so the rows shown so far remain usable.
        return;
    }
    // Qt requires the insertion to be announced before rowCount() changes, so UseExactCount() sits
    // between begin and end. With 200 rows shown and 1000 counted, rows 200 to 999 are announced.
    if (all > shown)
        beginInsertRows(QModelIndex(), shown, all - 1);
    lazy->UseExactCount();
    if (all > shown)
        endInsertRows();
}

bool FdoTableModel::initialize(fdo::Database* connection, const QString& className,
                               const QString& filter) {
    clear();
    emit layoutAboutToBeChanged();
    m_className = className;
    m_filter = filter;
    m_visible.clear();
    m_connection = connection;
    if (!m_connection) {
        Critical("Error Creating FDO connection.", "Error Creating FDO connection.");
        emit layoutChanged();
        return false;
    }
    try {
        runQuery();
    } catch (FdoException* e) {
        Critical("Error Creating FDO reader.", "Error creating FDO reader.");
        const FdoCaught caught(e);
        // runQuery sets m_table before it parses the filter, so a failure there leaves the table
        // set. Resetting it here makes the model consistently empty.
        m_cursor.reset();
        m_table = nullptr;
        m_visible.clear();
        emit layoutChanged();
        return false;
    }
    // Geometry columns get no place in the view, so view and table indexes can differ. With the
    // columns id, geometry, name, m_visible is {0, 2}, and view column 1 is table column 2.
    if (m_table)
        for (int i = 0; i < m_table->ColumnCount(); ++i)
            if ((*m_table)[i].Type() != fdo::ColumnDef::Geometry)
                m_visible.push_back(i);
    emit layoutChanged();
    if (!m_table)
        return false;
    OrvApplication* app = OrvApplication::Instance();
    // The model may be initialized repeatedly; UniqueConnection keeps the document from being told
    // several times about one change.
    if (OrvDocument* document = app ? app->ActiveDocument() : nullptr)
        connect(this, &FdoTableModel::FeaturesChanged, document, &OrvDocument::FeaturesChanged,
                Qt::UniqueConnection);
    return true;
}

bool FdoTableModel::initialize(const QString& provider, const QString& connectionString,
                               const QString& className, const QString& filter) {
    // Replacing m_pooled gives up the previous handle, so the cursor that still uses its
    // connection has to go first. m_connection is only a plain pointer into the handle, which the
    // model keeps for as long as it uses the connection.
    m_cursor.reset();
    m_connection = nullptr;
    m_pooled = std::make_unique<fdo::DbHandle>(fdo::DbPool::GetConnection(
        connectionString.toStdWString().c_str(), provider.toStdWString().c_str(), nullptr, true));
    return initialize(static_cast<fdo::Database*>(*m_pooled), className, filter);
}

void FdoTableModel::resetModel() {
    emit layoutAboutToBeChanged();
    beginResetModel();
    clear();
    endResetModel();
    emit layoutChanged();
}

// Runs the same query again to pick up changed data. Sort settings and visible columns are kept,
// and only positions and cached rows are discarded.
void FdoTableModel::updateModel() {
    emit layoutAboutToBeChanged();
    m_cache.clear();
    m_cacheOrder.clear();
    try {
        runQuery();
    } catch (FdoException* e) {
        ORV_LOG_ERROR("Failed to read FDO data.");
        const FdoCaught caught(e);
        m_cursor.reset();
    }
    emit layoutChanged();
}

// Before countAllRows has succeeded this is the cursor's provisional number, so code that needs
// every row must call that method first, as the CSV export does.
int FdoTableModel::rowCount(const QModelIndex&) const {
    return m_cursor ? static_cast<int>(m_cursor->Count()) : 0;
}

long long FdoTableModel::identitiesRead() const {
    const auto* lazy = dynamic_cast<const LazyScroller*>(m_cursor.get());
    return lazy ? static_cast<long long>(lazy->IdsRead()) : 0;
}

int FdoTableModel::columnCount(const QModelIndex&) const {
    return static_cast<int>(m_visible.size());
}

QVariant FdoTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_cursor || !m_table)
        return QVariant();
    const int column = index.column();
    if (column < 0 || column >= columnCount())
        return QVariant();
    // Answered before a row is touched, so selectedIds can ask for the column of a cell without
    // causing a read.
    if (role == ColumnNameRole)
        return QString::fromWCharArray((*m_table)[m_visible[column]].Name());
    if (role != Qt::DisplayRole)
        return QVariant();
    auto cached = m_cache.find(index.row());
    // A miss converts all visible columns at once, because a view asks for the cells of a row one
    // by one and would otherwise read the row for each. Missing rows and failed reads are not
    // cached, so the next request tries again.
    if (cached == m_cache.end()) {
        std::vector<QVariant> values;
        try {
            const fdo::Row* row = m_cursor->At(static_cast<unsigned>(index.row()));
            if (!row)
                return QVariant();
            values.reserve(m_visible.size());
            for (int c : m_visible)
                values.push_back(fdo2qtCellValue((*row)[c], (*m_table)[c].Type()));
        } catch (FdoException* e) {
            ORV_LOG_ERROR("Failed to read FDO data.");
            const FdoCaught caught(e);
            return QVariant();
        }
        ++m_rowsRead;
        cached = m_cache.emplace(index.row(), std::move(values)).first;
        m_cacheOrder.push_back(index.row());
        // The row read longest ago is evicted, however recently it was used. The new row stands at
        // the back of m_cacheOrder, so the iterator used below stays valid.
        if (m_cache.size() > static_cast<std::size_t>(MaxCachedRows)) {
            const int oldest = m_cacheOrder.front();
            m_cacheOrder.pop_front();
            m_cache.erase(oldest);
        }
    }
    return cached->second[static_cast<std::size_t>(column)];
}

QVariant FdoTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractItemModel::headerData(section, orientation, role);
    if (orientation != Qt::Horizontal || !m_table || section < 0 || section >= columnCount())
        return QVariant();
    // The active city's schema is asked first, by class and column. If it has no title, "_height"
    // is shown as "height", while a name that is just "_" stays whole.
    const std::wstring name = (*m_table)[m_visible[section]].Name();
    std::wstring shown;
    // Classes share column names with display names of their own.
    if (const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb())
        shown = db->GetSchemaInfo().displayName(m_table->Name(), name);
    // The identity and the columns a schema leaves undescribed still need a title: their own
    // name, without the leading underscore of the model's column names.
    if (shown.empty())
        shown = name.size() > 1 && name[0] == L'_' ? name.substr(1) : name;
    return QString::fromStdWString(shown);
}

// A column outside the visible range, -1 included, leaves the order unchanged. The database does
// the sorting: only the column name and direction are stored, and the query runs again.
void FdoTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount() || !m_table)
        return;
    emit layoutAboutToBeChanged();
    m_cache.clear();
    m_cacheOrder.clear();
    m_sortOrder = order == Qt::AscendingOrder ? 0 : 1;
    m_sortColumn = (*m_table)[m_visible[column]].Name();
    try {
        runQuery();
    } catch (FdoException* e) {
        ORV_LOG_ERROR("Failed to read FDO data.");
        const FdoCaught caught(e);
        m_cursor.reset();
    }
    emit layoutChanged();
}

// Titles are always quoted, cells only when CsvCell finds it necessary. Each field is followed by
// a separator, and the line end is written before a row, so the last line has none.
void FdoTableModel::exportToCSV(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ORV_LOG_WARN("Can't export to csv file: " << fileName.toStdWString());
        return;
    }
    const QString separator = QStringLiteral(";");
    const QString lineEnd = QStringLiteral("\r\n");
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (int c = 0; c < columnCount(); ++c) {
        QString title = headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        title.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out << '"' << title << '"' << separator;
    }
    // Without this a class that was just opened would be exported only as far as its provisional
    // count.
    countAllRows();
    const int rows = rowCount();
    // The quick pass returns the first row still to be written. If it stopped after 300 of 1000
    // rows, the loop continues at row 300 through data(), and if it wrote them all the loop does
    // nothing.
    int r = exportRowsInOrder(out, separator, lineEnd);
    for (; r < rows; ++r) {
        out << lineEnd;
        for (int c = 0;; ++c) {
            const QModelIndex cell = index(r, c);
            if (!cell.isValid())
                break;
            out << CsvCell(data(cell, Qt::DisplayRole).toString()) << separator;
        }
    }
    out.flush();
    file.flush();
    file.close();
}

// Writes the rows in one sequential query instead of looking each up by its identity. Filter, sort
// column and direction must match those in runQuery, since the caller continues by row number
// where this pass ends.
int FdoTableModel::exportRowsInOrder(QTextStream& out, const QString& separator,
                                     const QString& lineEnd) const {
    if (!m_cursor || !m_table || !m_connection)
        return 0;
    fdo::Table* shown = (*m_connection)[m_table->Name()];
    // A cursor of its own, so that no other reader of the connection's table loses its place.
    fdo::Table* table = shown ? m_connection->DuplicateTable(shown) : nullptr;
    if (!table)
        return 0;
    // The duplicate belongs to this method, and the destructor returns it to its database on every
    // way out.
    struct Destroy {
        fdo::Database* database;
        fdo::Table* table;
        ~Destroy() { database->DestroyTable(table); }
    } destroy{m_connection, table};
    const int rows = rowCount();
    int written = 0;
    try {
        FdoPtr<FdoFilter> filter;
        if (!m_filter.isEmpty())
            filter = FdoFilter::Parse(m_filter.toStdWString().c_str());
        // Restricts the query to the columns that are written, which leaves the geometry out.
        table->SetDesiredFields(m_visible.data(), static_cast<int>(m_visible.size()));
        table->Query(filter.p, m_sortColumn.empty() ? nullptr : m_sortColumn.c_str(),
                     m_sortOrder == 0);
        // The model's count is the upper limit, so rows added since it was taken do not lengthen
        // the export.
        while (written < rows) {
            const fdo::Row* row = table->Next();
            if (!row) {
                // Rows deleted since the model's query are simply not there; a read that
                // failed leaves the rest to the cells, which log it.
                if (!table->QueryFailed())
                    written = rows;
                break;
            }
            out << lineEnd;
            for (int c : m_visible)
                out << CsvCell(fdo2qtCellValue((*row)[c], (*m_table)[c].Type()).toString())
                    << separator;
            ++written;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
    table->EndQuery();
    return written;
}

// Only cells of the identity column count, so a fully selected row yields its id once. Cells of
// another model are skipped, because their positions mean nothing here.
std::vector<long long> FdoTableModel::selectedIds(const QModelIndexList& selected) const {
    std::vector<long long> ids;
    const QString idName = QString::fromWCharArray(DatabaseObject::_ID);
    for (const QModelIndex& cell : selected)
        if (cell.isValid() && cell.model() == this &&
            data(cell, ColumnNameRole).toString() == idName)
            ids.push_back(data(cell, Qt::DisplayRole).toLongLong());
    return ids;
}

// The enumeration is used up within this call. The caller takes over the returned filter, as both
// users do with FdoPtr, and must expect null when there are no ids.
FdoFilter* FdoTableModel::idCondition(const std::vector<long long>& ids) const {
    IdList list(ids);
    return CreateFdoIdInFilter(DatabaseObject::_ID, list);
}

void FdoTableModel::selectInView(const QModelIndexList& selected) {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (!document || !document->GetSelectionSet() || !db)
        return;
    const std::shared_ptr<api::SelectionSet>& selection =
        document->GetSelectionSet()->GetSelectionSet();
    const short classId =
        static_cast<short>(db->Schema().IndexOf(m_className.toStdWString().c_str()));
    // A negative index means that the schema does not know the class. Both this and a class that
    // is not selectable leave the current selection alone.
    if (classId < 0 || !selection || !selection->isSelectableClassID(classId))
        return;
    const std::vector<long long> ids = selectedIds(selected);
    IdList featureIds(ids);
    // Set replaces the selection instead of adding to it. The ids vector is a named local because
    // featureIds only refers to it.
    selection->combineFeatures(api::FeatureSet::Set, classId, featureIds);
}

void FdoTableModel::createSubset(const QModelIndexList& selected) {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    const std::shared_ptr<ModelExplorerModel> explorer =
        document ? document->GetModelExplorerModel() : nullptr;
    if (!explorer || explorer->activeItems().isEmpty())
        return;
    FdoPtr<FdoFilter> condition(idCondition(selectedIds(selected)));
    // Without an identity cell nothing is named, and an empty filter would mean every row.
    if (!condition)
        return;
    QModelIndex created;
    // The subset is placed under the first active item and keeps the condition as text, so it
    // stays tied to the ids chosen now.
    explorer->newSubset(created, explorer->activeItems().first(),
                        QString::fromWCharArray(condition->ToString()));
}

void FdoTableModel::deleteSelected(const QModelIndexList& selected) {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    if (!document)
        return;
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title = TableTr("Delete Selected Features").toStdWString();
    question.text = TableTr("Do you want to delete all selected features?").toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    question.defaultButton = UiPrompt::Yes;
    question.parent = app->MainWindow();
    if (UiPrompt::Ask(question) != UiPrompt::Yes)
        return;
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (!db || !m_table || !m_connection)
        return;
    const short classId = db->GetClassID(m_table->Name());
    FdoPtr<FdoFilter> condition(idCondition(selectedIds(selected)));
    // Without an identity cell nothing is named, and a missing condition would mean every row.
    if (!condition)
        return;
    fdo::Table* table = (*m_connection)[m_table->Name()];
    if (!table)
        return;
    // The box starts inside out so that the first extent merged into it replaces every bound.
    double box[4] = {
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // The extent has to be taken before the deletion, while the rows that define it still exist.
    table->GetExtent(box, condition.p);
    table->Delete(condition.p);
    const BBox2d extent(Vec2d(box[0], box[1]), Vec2d(box[2], box[3]));
    // An untouched box fails because infinity is not below minus infinity, and the negated
    // comparisons also reject NaN. A single point, say x from 5 to 5, still counts as an extent.
    const bool empty = !(box[0] <= box[2]) || !(box[1] <= box[3]);
    if (!empty) {
        if (const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity()) {
            // Only the area the deleted features covered is passed on for their class, not the
            // whole city.
            const ModelCity::Regions regions{{classId, extent}};
            city->Generate(&regions, false, false);
        }
    }
    if (document->GetSelectionSet() && document->GetSelectionSet()->GetSelectionSet())
        document->GetSelectionSet()->GetSelectionSet()->combineFilter(api::FeatureSet::Remove,
                                                                      condition.p, classId);
    // Reaches the document that initialize connected, so that others can react to the change in
    // this class.
    emit FeaturesChanged(classId);
}

} // namespace orv
