#pragma once
// The property list of a select-aggregates command, read the same way by every provider:
// each entry a computed identifier whose expression is a function of no argument or of one
// property.
#include "ClassColumns.h"

#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"

#include <string>
#include <vector>

namespace provider_support {

struct AggregateCall {
    /// The entry as written.
    std::wstring text;
    /// The computed identifier's name: the name of the reader's column.
    std::wstring alias;
    /// The function's name as written (for messages), and in lower case.
    std::wstring spelled;
    std::wstring function;
    /// The column of the argument; -1 without one.
    int column = -1;
};

/// One entry of the list, its argument (null without one) in `argument`. Throws for an entry
/// that is no function ("'<text>' is no aggregate function this provider computes" and
/// `refusalEnd`), a function of more than one argument, or an argument that is no property.
AggregateCall ReadAggregateCall(FdoIdentifier* entry, const wchar_t* refusalEnd,
                                FdoPtr<FdoIdentifier>& argument);

/// Throws the refusal ReadAggregateCall gives an entry that is no function, for a call of a
/// function the provider does not compute.
[[noreturn]] void RefuseAggregate(const AggregateCall& call, const wchar_t* refusalEnd);

/// Every entry of `properties`, arguments named by columns of `info` (throws for a property
/// the class lacks).
template <class Info>
std::vector<AggregateCall> ReadAggregateCalls(const Info& info, FdoIdentifierCollection* properties,
                                              const wchar_t* refusalEnd) {
    std::vector<AggregateCall> calls;
    const FdoInt32 count = properties ? properties->GetCount() : 0;
    for (FdoInt32 i = 0; i < count; ++i) {
        FdoPtr<FdoIdentifier> entry = properties->GetItem(i);
        FdoPtr<FdoIdentifier> argument;
        AggregateCall call = ReadAggregateCall(entry.Get(), refusalEnd, argument);
        if (argument)
            call.column = ColumnOf(info, argument.Get());
        calls.push_back(std::move(call));
    }
    return calls;
}

} // namespace provider_support
