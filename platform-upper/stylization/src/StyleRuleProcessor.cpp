/*
 * Writes the values of a model's bound style rules into the features they select. ApplyRules takes
 * the rules in the order BoundTo gives, finds each one's class and hands it to ApplyRule, which
 * converts the values to the column types, parses the filter, collects the features that differ
 * through a reader and updates them through a second object. One rule's writes are done before the
 * next rule reads, so a later rule sees, and may overwrite, what an earlier one set. A rule that
 * does not fit is logged and passed over while the others go on.
 */
#include "svstylization/StyleRuleProcessor.h"

#include "svstylization/StyleRule.h"

#include "svcore/runtime/Log.h"
#include "svdata/Database.h"
#include "svdata/DatabaseObject.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace orv {

namespace {

// One assignment of a rule, its value in the column's type.
struct Typed {
    std::wstring column;
    // Decides which field below counts: number, integer or flag; string columns use text, which is
    // filled for every type.
    fdo::ColumnDef::DataType type;
    std::wstring text;
    double number = 0;
    std::int64_t integer = 0;
    bool flag = false;
};

// Accepts the text only if wcstod uses all of it: "3.5" passes, "3.5m" does not. Empty text needs
// its own test, as the end pointer would then stand on the terminator and look like success. errno
// is cleared first because a successful call does not reset it.
bool ParseDouble(const std::wstring& text, double& out) {
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    out = std::wcstod(text.c_str(), &end);
    return errno == 0 && end && *end == L'\0';
}

// The same whole-text check for decimal integers: "3" passes, "3.0" and "many" fail, and a number
// beyond 64 bits fails through errno.
bool ParseInteger(const std::wstring& text, std::int64_t& out) {
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    out = std::wcstoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == L'\0';
}

// The rule's values in the types of its class's columns; false (with the reason) when one
// does not fit.
bool TypeAssignments(const StyleRule& rule, const fdo::TableDef& def, std::vector<Typed>& out,
                     std::wstring& reason) {
    for (const StyleRule::Assignment& a : rule.Assignments()) {
        const fdo::ColumnDef* column = def[a.first.c_str()];
        if (!column) {
            reason = L"the class has no column " + a.first;
            return false;
        }
        Typed t;
        t.column = a.first;
        t.type = column->Type();
        t.text = a.second;
        bool ok = true;
        switch (t.type) {
        case fdo::ColumnDef::String:
        case fdo::ColumnDef::CLOB:
            break;
        case fdo::ColumnDef::Double:
        case fdo::ColumnDef::Single:
        case fdo::ColumnDef::Decimal:
            ok = ParseDouble(a.second, t.number);
            break;
        case fdo::ColumnDef::Byte:
        case fdo::ColumnDef::Int16:
        case fdo::ColumnDef::Int32:
        case fdo::ColumnDef::Int64:
            ok = ParseInteger(a.second, t.integer);
            break;
        case fdo::ColumnDef::Boolean:
            // Just these four spellings are taken; "True" or "yes" makes the rule unfit.
            ok =
                a.second == L"true" || a.second == L"false" || a.second == L"1" || a.second == L"0";
            t.flag = a.second == L"true" || a.second == L"1";
            break;
        // Column types not listed above are refused, so the default branches of Holds and Assign
        // only ever meet the integer types.
        default:
            ok = false;
            break;
        }
        if (!ok) {
            reason = L"the value \"" + a.second + L"\" does not suit the column " + a.first;
            return false;
        }
        out.push_back(std::move(t));
    }
    return true;
}

// A null column never counts as holding the value, so 0, false or an empty text is still written
// over a null.
bool Holds(const DatabaseObject& row, const Typed& t) {
    const wchar_t* name = t.column.c_str();
    if (row.isNull(name))
        return false;
    switch (t.type) {
    case fdo::ColumnDef::String:
    case fdo::ColumnDef::CLOB:
        return row.getStringValue(name) == t.text;
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
    case fdo::ColumnDef::Decimal:
        return row.getDoubleValue(name) == t.number;
    case fdo::ColumnDef::Boolean:
        return row.getBoolValue(name) == t.flag;
    default:
        return row.getInt64Value(name) == t.integer;
    }
}

// The type of the argument selects the setValue overload; Byte, Int16 and Int32 columns share the
// int one.
void Assign(DatabaseObject& row, const Typed& t) {
    const wchar_t* name = t.column.c_str();
    switch (t.type) {
    case fdo::ColumnDef::String:
    case fdo::ColumnDef::CLOB:
        row.setValue(name, t.text);
        break;
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
    case fdo::ColumnDef::Decimal:
        row.setValue(name, t.number);
        break;
    case fdo::ColumnDef::Boolean:
        row.setValue(name, t.flag);
        break;
    case fdo::ColumnDef::Int64:
        row.setValue(name, t.integer);
        break;
    default:
        row.setValue(name, static_cast<int>(t.integer));
        break;
    }
}

// Applies one rule; adds the extents of the features it changed to `changed`.
void ApplyRule(const std::shared_ptr<Database>& db, short classId, const StyleRule& rule,
               BBox<2, double>& changed) {
    std::vector<Typed> values;
    std::wstring reason;
    // The values are checked before any feature is read, and one that does not fit drops the whole
    // rule, including its good assignments.
    if (!TypeAssignments(rule, db->Schema()[classId], values, reason)) {
        ORV_LOG_WARN("Style rule " << rule.Name() << " skipped: " << reason);
        return;
    }
    // Stays null for a rule without filter text, and the query then covers the whole class.
    FdoPtr<FdoFilter> filter;
    if (!rule.Filter().empty()) {
        try {
            filter = FdoFilter::Parse(rule.Filter().c_str());
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_WARN("Style rule " << rule.Name() << " skipped: its filter \"" << rule.Filter()
                                       << "\" is not valid: " << caught.Message());
            return;
        }
    }
    // The features to change with their extents; an extent counts once its feature is written.
    std::vector<std::pair<std::int64_t, BBox<2, double>>> pending;
    {
        // The reader lives in its own block and is gone before the first update, so the table is
        // not changed under a running query.
        DatabaseObject reader(db, classId);
        if (!reader.querySequential(filter)) {
            ORV_LOG_WARN("Style rule " << rule.Name() << " skipped: its features cannot be read");
            return;
        }
        while (reader.readNext()) {
            bool same = true;
            for (const Typed& t : values)
                same = same && Holds(reader, t);
            // One differing column is enough to have all of the rule's values written to the
            // feature.
            if (same)
                continue;
            pending.emplace_back(reader.getID(), reader.getExtentOfGeometry());
        }
        reader.endQuery();
    }
    if (pending.empty())
        return;
    DatabaseObject writer(db, classId);
    writer.beginBulk();
    for (const auto& [id, extent] : pending) {
        writer.clearValues();
        for (const Typed& t : values)
            Assign(writer, t);
        // A failed update is logged and the loop goes on, so one refused feature does not hold
        // back the rest.
        if (writer.update(id) <= 0)
            ORV_LOG_WARN("Style rule " << rule.Name() << ": feature " << id
                                       << " could not be written");
        else
            changed.extend(extent);
    }
    writer.endBulk();
}

} // namespace

BBox<2, double> StyleRuleProcessor::ApplyRules(const std::shared_ptr<Database>& db, short classId) {
    BBox<2, double> changed;
    if (!db)
        return changed;
    // BoundTo returns a list of its own with shared pointers, so the binding lock is not held
    // during the writes and the rules stay alive through them.
    for (const std::shared_ptr<StyleRule>& rule : StyleRule::BoundTo(db.get())) {
        const short ruleClass = db->GetClassID(rule->ClassName());
        // Comes before the class test below, so a rule with an unknown class is reported even when
        // a single other class was asked for.
        if (ruleClass < 0) {
            ORV_LOG_WARN("Style rule " << rule->Name() << " skipped: the model has no class "
                                       << rule->ClassName());
            continue;
        }
        if (classId >= 0 && ruleClass != classId)
            continue;
        ApplyRule(db, ruleClass, *rule, changed);
    }
    return changed;
}

} // namespace orv
