#include "featuredb/Table.h"

#include "featuredb/Fgf.h"

#include "svutf8/Utf8Engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cwchar>
#include <vector>

namespace fdo {

namespace {

// Restricts the table's queries to one column while it lives, and restores
// all columns (closing the cursor first when asked) however the scan ends.
class ColumnScan {
public:
    ColumnScan(Table& table, int column, bool endQuery) : m_table(table), m_endQuery(endQuery) {
        m_table.SetDesiredFields(&column, 1);
    }
    ~ColumnScan() {
        if (m_endQuery)
            m_table.EndQuery();
        m_table.SetDesiredFields(static_cast<const int*>(nullptr), 0);
    }
    ColumnScan(const ColumnScan&) = delete;
    ColumnScan& operator=(const ColumnScan&) = delete;

private:
    Table& m_table;
    bool m_endQuery;
};

} // namespace

Table::~Table() = default;

void Table::View(int column, ValueView& view) {
    ViewOf(At()[column], view);
}

void Table::ViewText(const wchar_t* text, ValueView& view) {
    m_viewText.clear();
    svutf8::AppendUtf8(m_viewText, text, text + std::wcslen(text));
    view.type = Value::kText;
    view.text = m_viewText.c_str();
    view.length = static_cast<int>(m_viewText.size());
}

void Table::ViewOf(const Value& value, ValueView& view) {
    view = ValueView();
    switch (value.Type()) {
    case Value::kNull:
        view.type = Value::kNull;
        break;
    case Value::kBool:
        view.type = Value::kBool;
        view.b = value.AsBool();
        break;
    case Value::kInt:
        view.type = Value::kInt;
        view.i = value.AsInt();
        break;
    case Value::kReal:
        view.type = Value::kReal;
        view.d = value.AsReal();
        break;
    case Value::kText:
    case Value::kBorrowedText:
        ViewText(value.AsString(), view);
        break;
    case Value::kBlob:
    case Value::kBorrowedBlob:
        view.type = Value::kBlob;
        view.bytes = value.AsBlob();
        view.length = value.BlobLen();
        break;
    default:
        break;
    }
}

void Table::BeginWrite() {}

void Table::CommitWrite() {}

bool Table::IsEmpty(FdoFilter* filter) {
    return GetRowCount(filter, false) == 0;
}

void Table::SetDesiredFields(const bool* wanted, int count) {
    std::vector<int> columns;
    if (wanted)
        for (int i = 0; i < count; ++i)
            if (wanted[i])
                columns.push_back(i);
    if (columns.empty())
        SetDesiredFields(static_cast<const int*>(nullptr), 0);
    else
        SetDesiredFields(columns.data(), static_cast<int>(columns.size()));
}

void Table::GetExtent(double* box, FdoFilter* filter) {
    box[0] = box[1] = DBL_MAX;
    box[2] = box[3] = -DBL_MAX;
    if (!m_def || !m_def->HasGeom())
        return;
    const int column = m_def->IndexOfGeom();
    ColumnScan scan(*this, column, true);
    Query(filter, nullptr, true);
    while (const Row* row = Next()) {
        const Value& value = (*row)[column];
        if (!value.AsBlob())
            continue;
        double part[4];
        FgfBoundingBox(value.AsBlob(), value.BlobLen(), part);
        if (part[2] < part[0] || part[3] < part[1])
            continue;
        box[0] = std::min(box[0], part[0]);
        box[1] = std::min(box[1], part[1]);
        box[2] = std::max(box[2], part[2]);
        box[3] = std::max(box[3], part[3]);
    }
}

void Table::GetMinMax(Value& min, Value& max, const wchar_t* column, FdoFilter* filter) {
    min.Reset();
    max.Reset();
    const int index = m_def ? m_def->IndexOf(column) : -1;
    if (index < 0)
        return;
    ColumnScan scan(*this, index, false);
    Query(filter, nullptr, true);
    bool first = true;
    while (const Row* row = Next()) {
        const Value& value = (*row)[index];
        if (value.IsNull() || !value.IsValid())
            continue;
        if (first) {
            min.CopyFrom(value);
            max.CopyFrom(value);
            first = false;
        } else if (value < min) {
            min.CopyFrom(value);
        } else if (max < value) {
            max.CopyFrom(value);
        }
    }
}

void Table::GetDistinctValues(std::set<Value>& values, const wchar_t* column, bool withNull,
                              FdoFilter* filter) {
    const int index = m_def ? m_def->IndexOf(column) : -1;
    if (index < 0)
        return;
    ColumnScan scan(*this, index, false);
    Query(filter, nullptr, true);
    while (const Row* row = Next()) {
        const Value& value = (*row)[index];
        if (!value.IsValid() || (value.IsNull() && !withNull))
            continue;
        values.insert(value);
    }
}

void Table::GetStats(double& variance, double& mean, const wchar_t* column, FdoFilter* filter) {
    variance = 0;
    mean = 0;
    const int index = m_def ? m_def->IndexOf(column) : -1;
    if (index < 0)
        return;
    ColumnScan scan(*this, index, false);
    Query(filter, nullptr, true);
    double sum = 0;
    long long n = 0;
    while (const Row* row = Next()) {
        const Value& value = (*row)[index];
        if (value.IsNull() || !value.IsValid())
            continue;
        const double x = value.AsReal();
        ++n;
        const double oldMean = mean;
        mean += (x - mean) / static_cast<double>(n);
        sum += (x - oldMean) * (x - mean);
    }
    variance = n > 1 ? sum / static_cast<double>(n - 1) : 0;
}

void Table::GetMedian(Value& median, const wchar_t* column, FdoFilter* filter) {
    const int index = m_def ? m_def->IndexOf(column) : -1;
    if (index < 0)
        return;
    std::vector<double> list;
    bool allIntegers = true;
    {
        ColumnScan scan(*this, index, false);
        Query(filter, nullptr, true);
        while (const Row* row = Next()) {
            const Value& value = (*row)[index];
            if (value.IsNull() || !value.IsValid())
                continue;
            if (value.Type() != Value::kInt)
                allIntegers = false;
            list.push_back(value.AsReal());
        }
    }
    if (list.empty()) {
        median.Reset();
        return;
    }
    const size_t n = list.size();
    const auto mid = list.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(list.begin(), mid, list.end());
    double result = *mid;
    if (n % 2 == 0) {
        // The lower middle is the largest element below the upper one.
        const double lower = *std::max_element(list.begin(), mid);
        result = (lower + *mid) / 2;
    }
    if (allIntegers && std::floor(result) == result && std::fabs(result) < 9223372036854775808.0)
        median.Reset(static_cast<std::int64_t>(result));
    else
        median.Reset(result);
}

} // namespace fdo
