/*
 * Turns one entry of a select-aggregates list into an AggregateCall and hands its argument back as
 * an identifier. The column of the argument is not resolved here, so `column` keeps its -1 until a
 * caller that knows the class sets it. Entries of the wrong shape end in a thrown command error.
 */
#include "AggregateCalls.h"

#include "ProviderText.h"

#include "Fdo/FdoExpression.h"
#include "Fdo/FdoFunction.h"

#include <cwctype>

namespace provider_support {

namespace {
[[noreturn]] void Refuse(const std::wstring& text, const wchar_t* refusalEnd) {
    ThrowCommand(L"'" + text + L"' is no aggregate function this provider computes" + refusalEnd);
}
} // namespace

void RefuseAggregate(const AggregateCall& call, const wchar_t* refusalEnd) {
    Refuse(call.text, refusalEnd);
}

AggregateCall ReadAggregateCall(FdoIdentifier* entry, const wchar_t* refusalEnd,
                                FdoPtr<FdoIdentifier>& argument) {
    // Cleared first, so that a pointer reused from an earlier entry cannot pass for the argument
    // of a call without one.
    argument = nullptr;
    auto* computed = dynamic_cast<FdoComputedIdentifier*>(entry);
    FdoPtr<FdoExpression> expr = computed ? computed->GetExpression() : nullptr;
    auto* fn = dynamic_cast<FdoFunction*>(expr.Get());
    // A function found here also proves `computed` non-null, which the lines below rely on.
    if (!fn)
        Refuse(entry->GetText(), refusalEnd);
    AggregateCall call;
    call.text = entry->GetText();
    call.alias = computed->GetName();
    call.spelled = fn->GetName();
    call.function = call.spelled;
    for (wchar_t& ch : call.function)
        ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
    FdoPtr<FdoExpressionCollection> args = fn->GetArguments();
    if (args->GetCount() > 1)
        ThrowCommand(L"'" + call.spelled + L"' takes one argument.");
    if (args->GetCount() == 1) {
        FdoPtr<FdoExpression> a = args->GetItem(0);
        auto* property = dynamic_cast<FdoIdentifier*>(a.Get());
        // A computed identifier is an FdoIdentifier too, so the first cast alone would let an
        // expression through as a property.
        if (!property || dynamic_cast<FdoComputedIdentifier*>(property))
            ThrowCommand(L"The argument of '" + call.spelled + L"' must be a property.");
        // `a` drops its reference at the end of this block, so the caller's pointer needs one of
        // its own.
        argument = FdoSafeAddRef(property);
    }
    return call;
}

} // namespace provider_support
