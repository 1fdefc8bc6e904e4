#pragma once
// Lookups in the class descriptions of the providers. `Info` is a provider's
// class: `name`, `columns` (each with `name`, `type` and `geometry`) and
// `Find(name)` giving a column index or -1.
#include "ProviderText.h"

#include "Fdo/FdoIdentifier.h"

#include <string>

namespace provider_support {

/// The column an identifier names (by its text, then by its name); throws
/// when the class has none.
template <class Info> int ColumnOf(const Info& info, FdoIdentifier* id) {
    int i = info.Find(id->GetText());
    if (i < 0)
        i = info.Find(id->GetName());
    if (i < 0)
        ThrowCommand(L"'" + std::wstring(id->GetText()) + L"' is not a property of class '" +
                     info.name + L"'.");
    return i;
}

} // namespace provider_support
