#pragma once
// Readers over rows read into memory: a command's result stays valid while
// the caller writes to the same source.
#include "OgrSchema.h"

#include "ProviderReaders.h"

namespace ogr_provider {

using provider_support::FeatureReader;
using provider_support::MemorySource;
using provider_support::ReaderColumn;
using provider_support::ReaderColumns;
using provider_support::ValueTyping;

} // namespace ogr_provider
