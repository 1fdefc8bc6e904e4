#pragma once
// GDAL error capture of the OGR providers, and what they take from the
// provider support: text conversions, exceptions and the cell model.
#include "ProviderCell.h"
#include "ProviderText.h"

#include <string>

namespace ogr_provider {

using provider_support::Cell;
using provider_support::FromUtf8;
using provider_support::LiteralToCell;
using provider_support::Row;
using provider_support::ThrowCommand;
using provider_support::ThrowConnection;
using provider_support::ToUtf8;

/// Collects the GDAL errors raised while it lives instead of letting GDAL
/// print them: messages may carry connection details, so they reach the
/// caller only through an exception text the connection has scrubbed.
class GdalErrors {
public:
    GdalErrors();
    ~GdalErrors();
    GdalErrors(const GdalErrors&) = delete;
    GdalErrors& operator=(const GdalErrors&) = delete;
    /// The last failure message, or the empty text.
    const std::string& Last() const { return m_last; }

private:
    std::string m_last;
};

} // namespace ogr_provider
