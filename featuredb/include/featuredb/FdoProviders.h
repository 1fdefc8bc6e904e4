#pragma once

#include "featuredb/FeatureDbExport.h"

#include <string>

class FdoIConnection;

namespace fdo {

// A new, unopened connection (one reference for the caller) of the first
// provider whose name contains `provider`: first from the provider registry,
// then from the built-in table of provider libraries. Null when none exists.
FEATUREDB_EXPORT FdoIConnection* CreateFdoConnection(const wchar_t* provider);

// The provider for the path's extension, or null (with a diagnostic).
FEATUREDB_EXPORT const wchar_t* ProviderForFile(const wchar_t* path);

// The connection string that opens `file` with `provider`; for a provider
// without a file form, `file` is already the connection string. Empty (with a
// diagnostic) when the file cannot be put into the string safely.
FEATUREDB_EXPORT std::wstring MakeConnectionString(const wchar_t* provider, const wchar_t* file);

// A connection with its connection string and configuration set, opened when
// `open` is true; null when no provider was found. FDO exceptions raised while
// configuring or opening pass to the caller (the connection is released).
FEATUREDB_EXPORT FdoIConnection* OpenFdoConnection(const wchar_t* connection,
                                                   const wchar_t* provider,
                                                   const wchar_t* configuration, bool open);

namespace detail {

// The walk over the built-in table of provider libraries, loading each
// library from `folder` (ending in '/'). CreateFdoConnection uses the folder
// of this library; tests point it elsewhere.
FEATUREDB_EXPORT FdoIConnection* CreateFromProviderLibraries(const wchar_t* provider,
                                                             const std::string& folder);

// The folder of the loaded featuredb library, ending in '/'.
FEATUREDB_EXPORT std::string LibraryFolder();

// The connection string with the values of password keys replaced by "***",
// the only form in which a connection string is printed (the FDO layer's
// masker, FdoConnectionString::Mask, with this layer's placeholder).
FEATUREDB_EXPORT std::wstring MaskConnectionString(const wchar_t* text);

} // namespace detail
} // namespace fdo
