#pragma once
// The evaluation in memory of the conditions a provider's own query cannot
// express (functions, exact spatial predicates, whatever its source refuses).
#include "ClassColumns.h"
#include "ProviderCell.h"

#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"

#include <vector>

namespace provider_support {

/// `cell` as a real when the column declares a real type.
Cell RealWhereDeclared(const Cell& cell, FdoDataType type, bool geometry);

/// The row being tested, as the evaluator sees it.
class RowValues {
public:
    /// The value of the property `id` names; throws when there is none.
    virtual Cell Property(FdoIdentifier* id) const = 0;

protected:
    ~RowValues() = default;
};

/// A row of a class, one cell per column in class order. Integers stored in
/// real-valued columns read as reals, so that arithmetic on them is real.
template <class Info> class ClassRow : public RowValues {
public:
    ClassRow(const Info& info, const Row& row) : m_info(info), m_row(row) {}
    Cell Property(FdoIdentifier* id) const override {
        const size_t col = static_cast<size_t>(ColumnOf(m_info, id));
        return RealWhereDeclared(m_row[col], m_info.columns[col].type,
                                 m_info.columns[col].geometry);
    }

private:
    const Info& m_info;
    const Row& m_row;
};

/// How the evaluator forms literal date-times: as dates, or as the text a
/// store without a date type keeps (see DateTimeToText).
enum class DateLiterals { AsDates, AsText };

/// True when the row meets every condition; a condition whose value is
/// unknown (null operands) is not met. Throws for what cannot be evaluated
/// (distance conditions, parameters, unknown functions).
bool MeetsAll(const std::vector<FdoPtr<FdoFilter>>& conditions, const RowValues& row,
              DateLiterals dates);

/// MeetsAll for a row of a class (see ClassRow).
template <class Info>
bool RowMeetsAll(const std::vector<FdoPtr<FdoFilter>>& conditions, const Info& info, const Row& row,
                 DateLiterals dates) {
    return MeetsAll(conditions, ClassRow<Info>(info, row), dates);
}

} // namespace provider_support
