/*
 * Reads the point features of a file's first table into camera bookmarks. LoadFile compiles the
 * configured expressions once, settles the coordinate transform and then walks the rows, and
 * ReadBookmarkSettings fills in what the expressions give for each accepted row. With an order
 * expression, index and rank pairs are gathered beside the bookmarks, and SortBookmarks applies
 * them after the read. Expressions that do not parse and positions that cannot be transformed end
 * the load with a wexception, while a file that cannot be opened or has no table just adds
 * nothing.
 */
#include "svframework/Widgets/FDO2Bookmarks/FDO2Bookmarks.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoExpression.h"
#include "Fdo/FdoGeometry.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/wexception.h"

namespace orv {

namespace {

// FDO geometry type codes of the features that give bookmarks.
constexpr int kBookmarkPoint = 1;
constexpr int kBookmarkMultiPoint = 4;

using BookmarkEvaluator = std::shared_ptr<fdo::ExprEval>;

std::wstring BookmarkParseError(const std::wstring& expression) {
    return L"Error: Failed to parse expression\nExpression: " + expression;
}

// Parsed and compiled once for the whole read. An empty text has no evaluator.
BookmarkEvaluator CompileBookmarkExpression(const std::wstring& text, const fdo::TableDef& def) {
    if (text.empty())
        return nullptr;
    try {
        FdoPtr<FdoExpression> expression = FdoExpression::Parse(text.c_str());
        if (!expression)
            return nullptr;
        return std::make_shared<fdo::ExprEval>(expression.Get(), &def, nullptr);
    } catch (FdoException* e) {
        // FDO throws its exceptions as pointers, so they need a handler of their own; the
        // std::exception one below would not match them.
        const FdoCaught caught(e);
        std::wstring message = BookmarkParseError(text);
        const std::wstring details = caught.Message();
        if (!details.empty())
            message += L"\nDetails: " + details;
        throw wexception(message);
    } catch (const wexception& e) {
        // Rethrown with the expression's text in front, since several expressions are compiled in
        // a row and the bare message would not tell which one failed.
        throw wexception(BookmarkParseError(text) + L"\nDetails: " + e.message());
    } catch (const std::exception& e) {
        // Our libraries write their exception texts in UTF-8.
        throw wexception(BookmarkParseError(text) + L"\nDetails: " +
                         StringUtils::Utf8String2WString(e.what()));
    }
}

std::wstring BookmarkSystemName(const std::shared_ptr<SRSCoordSys>& system) {
    return system ? system->GetCode() : std::wstring(L"(none)");
}

// Ends the table's read however the loop is left.
class BookmarkQueryScope {
public:
    explicit BookmarkQueryScope(fdo::Table* table) : m_table(table) { m_table->Query(); }
    ~BookmarkQueryScope() { m_table->EndQuery(); }
    // A copy would end the same query a second time.
    BookmarkQueryScope(const BookmarkQueryScope&) = delete;
    BookmarkQueryScope& operator=(const BookmarkQueryScope&) = delete;

private:
    fdo::Table* m_table;
};

// The configuration's expressions, compiled against the file's table in this order.
struct BookmarkExpressions {
    // Members are initialised in the order of their declaration, so with several bad expressions
    // it is the first of that order whose parse error is thrown and shown.
    BookmarkExpressions(const FDO2Bookmarks::Config& config, const fdo::TableDef& def)
        : height(CompileBookmarkExpression(config.heightExpression, def)),
          name(CompileBookmarkExpression(config.nameExpression, def)),
          tilt(CompileBookmarkExpression(config.tiltExpression, def)),
          pause(CompileBookmarkExpression(config.pauseExpression, def)),
          rotation(CompileBookmarkExpression(config.rotationExpression, def)),
          timing(CompileBookmarkExpression(config.speedOrDurationExpression, def)),
          order(CompileBookmarkExpression(config.orderExpression, def)) {}

    const BookmarkEvaluator height;
    const BookmarkEvaluator name;
    const BookmarkEvaluator tilt;
    const BookmarkEvaluator pause;
    const BookmarkEvaluator rotation;
    const BookmarkEvaluator timing;
    const BookmarkEvaluator order;
};

// The shot settings of one row; a setting that cannot be evaluated is logged and keeps its
// default.
void ReadBookmarkSettings(const BookmarkExpressions& e, const fdo::Row* row, fdo::Value& value,
                          const FDO2Bookmarks::Config& config, bool convertSpeed,
                          Orbitra::BookmarkInfo& bookmark) {
    if (e.height) {
        if (e.height->Eval(row, &value) && value.IsValid())
            bookmark.position.z += value.AsReal();
        else
            ORV_LOG_ERROR(L"Failed to evaluate Z expression.");
    }
    if (e.name) {
        // Unlike the numeric settings, a name is also tested for null; a null name is logged and
        // the bookmark keeps its default one.
        if (e.name->Eval(row, &value) && value.IsValid() && !value.IsNull())
            bookmark.name = value.AsString();
        else
            ORV_LOG_ERROR(L"Failed to evaluate Shot Name.");
    }
    if (e.tilt) {
        if (e.tilt->Eval(row, &value) && value.IsValid())
            bookmark.tilt = value.AsReal();
        else
            ORV_LOG_ERROR(L"Failed to evaluate tilt angle");
    }
    if (e.pause) {
        if (e.pause->Eval(row, &value) && value.IsValid())
            bookmark.pause = value.AsReal();
        else
            ORV_LOG_ERROR(L"Failed to evaluate pause time");
    }
    if (e.rotation) {
        if (e.rotation->Eval(row, &value) && value.IsValid())
            bookmark.rotation = value.AsReal();
        else
            ORV_LOG_ERROR(L"Failed to rotation angle");
    }
    // Set even without a timing expression, because CreateSequenceFromBookmarks uses it to decide
    // whether speedOrDuration is a duration or a speed.
    bookmark.useDuration = config.useDuration;
    if (e.timing) {
        if (e.timing->Eval(row, &value) && value.IsValid()) {
            bookmark.speedOrDuration = value.AsReal();
            // Speeds are stored in metres per second: 36 entered as km/h becomes 10. Durations,
            // and speeds whose unit is not a valid speed unit, stay as evaluated.
            if (convertSpeed)
                bookmark.speedOrDuration = UnitConverter::UnitToMetersPerSecond(
                    config.speedUnit, bookmark.speedOrDuration);
        } else {
            ORV_LOG_ERROR((config.useDuration ? L"Failed to evaluate shot duration"
                                              : L"Failed to evaluate path speed"));
        }
    }
}

// Puts the bookmarks in the order of their ranks, ties in file order.
void SortBookmarks(std::vector<Orbitra::BookmarkInfo>& bookmarks,
                   std::vector<std::pair<std::int32_t, std::int32_t>>& ordering) {
    // The pairs hold the bookmark's index first and its rank second. std::sort is not stable, so
    // ties are settled by the index: ranks 3, 1, 1 give the pairs (0,3), (1,1), (2,1) and the
    // final order 1, 2, 0.
    std::sort(ordering.begin(), ordering.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    // The bookmarks are moved aside because writing the new order in place would overwrite entries
    // still to be placed. An index occurs once in the ordering, so no entry is moved from twice.
    std::vector<Orbitra::BookmarkInfo> read = std::move(bookmarks);
    bookmarks.clear();
    bookmarks.reserve(read.size());
    for (const auto& entry : ordering)
        bookmarks.push_back(std::move(read[static_cast<size_t>(entry.first)]));
}

} // namespace

// Appends what it reads to the vector. With an order expression the vector has to come in empty:
// the result is rebuilt from the ordering alone, so with 2 bookmarks already there the rows read
// get the indices 2, 3 and so on, and the first 2 would be dropped by the sort.
void FDO2Bookmarks::LoadFile(std::vector<Orbitra::BookmarkInfo>& bookmarks, const Config& config) {
    fdo::DbHandle db(fdo::DbPool::GetConnection(config.fileName.c_str()));
    if (!db)
        return;
    const fdo::DatabaseDef* schema = db->Def();
    if (!schema || schema->Count() < 1)
        return;
    // Other tables are ignored. The dialog fills its attribute lists from the same first table, so
    // the expressions match the columns used here.
    const fdo::TableDef& def = (*schema)[0];

    const BookmarkExpressions expressions(config, def);
    std::shared_ptr<SRSCoordSys> source = config.sourceCS;
    // A system given in the configuration wins; the one stored with the file's geometry column is
    // a fallback for when none was given.
    if (!source && def.HasGeom()) {
        const fdo::CoordSys* srs = def.Geom().SRS();
        if (srs && srs->Wkt() && *srs->Wkt())
            source = SRSCoordSys::Create(srs->Wkt());
    }
    // Bookmarks left in file coordinates would put the camera anywhere in the model.
    const std::shared_ptr<SRSTransform> transform = SRSTransform::Create(source, config.targetCS);
    // A missing system on either side is refused. A missing transform is accepted if both sides
    // are the very same object, as the coordinates then need no change.
    if (!source || !config.targetCS || (!transform && source != config.targetCS))
        throw wexception(L"Error: The positions cannot be transformed from the coordinate "
                         L"system '" +
                         BookmarkSystemName(source) + L"' to '" +
                         BookmarkSystemName(config.targetCS) + L"'");

    fdo::Table* table = (*static_cast<fdo::Database*>(db))[def.Name()];
    if (!table)
        return;

    // Worked out once, since neither the unit nor the choice between speed and duration changes
    // during the read.
    const bool convertSpeed =
        !config.useDuration && UnitConverter::IsValidUnit(Speed, config.speedUnit);
    std::vector<std::pair<std::int32_t, std::int32_t>> ordering;
    {
        Progress progress(L"Retrieving extent from file...", table->GetRowCount(nullptr, false),
                          Progress::AllowCancel, true);
        GeometryBuffer geometry(8, FdoDimensionality_Z, false);
        fdo::Value value;
        // Declared after the progress, the buffer and the value, so the query is ended before any
        // of them is destroyed, also when an exception leaves the loop.
        BookmarkQueryScope query(table);
        while (const fdo::Row* row = table->Next()) {
            // Stopping here is not an error: the bookmarks read so far stay in the vector and are
            // still put in order below.
            if (!progress.updateValue(row->ID()))
                break;
            if (row->GeomLen() <= 0)
                continue;
            geometry.Reset(FdoDimensionality_Z, false);
            if (!geometry.LoadFromAgf(row->Geom(), static_cast<unsigned>(row->GeomLen())))
                continue;
            // A multi-point counts as one bookmark, placed at its first point. Rows with other
            // geometry types are passed over without a message.
            if (geometry.point_count() < 1 || (geometry.geom_type() != kBookmarkPoint &&
                                               geometry.geom_type() != kBookmarkMultiPoint))
                continue;

            Orbitra::BookmarkInfo bookmark;
            const Vec<3, double> point = geometry.GetPoint(0);
            double x = point[0];
            double y = point[1];
            // A height of 0 goes through the transform when the geometry has none or its height is
            // not wanted. The height expression is added later, to the result: with no transform,
            // a geometry height of 12, an origin height of 100 and an expression giving 30, the
            // bookmark ends at 12 - 100 + 30 = -58.
            double z = geometry.Is3D() && config.addGeometryZ ? point[2] : 0.0;
            if (transform)
                transform->Transform(x, y, z);
            bookmark.position =
                Orbitra::Vector3(x - config.origin[0], y - config.origin[1], z - config.origin[2]);

            ReadBookmarkSettings(expressions, row, value, config, convertSpeed, bookmark);
            // The index must be taken before the push_back below, while the vector's size still
            // equals the position this bookmark will get. A rank that cannot be evaluated counts
            // as 0, so such rows come after negative ranks and before positive ones.
            if (expressions.order) {
                const std::int32_t index = static_cast<std::int32_t>(bookmarks.size());
                std::int32_t rank = 0;
                if (expressions.order->Eval(row, &value) && value.IsValid())
                    rank = static_cast<std::int32_t>(value.AsInt());
                ordering.emplace_back(index, rank);
            }
            bookmarks.push_back(std::move(bookmark));
        }
    }

    // Without an order expression no pairs were gathered, and the bookmarks keep the order of the
    // file.
    if (ordering.empty())
        return;
    SortBookmarks(bookmarks, ordering);
}

} // namespace orv
