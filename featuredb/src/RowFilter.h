#pragma once

#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"

#include <memory>
#include <vector>

namespace fdo {
namespace detail {

// The in-memory part of a filter on a source that evaluates the rest itself: a list of
// conditions that must all hold. Beyond what ExprEval evaluates it takes IN lists and LIKE
// (through the FDO layer's matcher: '%', '_', letters without regard to case); each
// condition it leaves to ExprEval is compiled there. A null operand of IN or LIKE makes the
// condition false.
class RowFilter {
public:
    // Throws what ExprEval throws when a condition cannot be compiled.
    RowFilter(const std::vector<FdoPtr<FdoFilter>>& conditions, const TableDef* def);
    ~RowFilter();
    RowFilter(const RowFilter&) = delete;
    RowFilter& operator=(const RowFilter&) = delete;

    // Throws what ExprEval throws when a condition cannot be evaluated.
    bool Accepts(const Row& row);

private:
    struct Node;
    std::unique_ptr<Node> Compile(FdoFilter* filter);
    bool Eval(Node& node, const Row& row);

    const TableDef* m_def;
    std::vector<std::unique_ptr<Node>> m_conditions;
};

} // namespace detail
} // namespace fdo
