#pragma once

// A document whose model records its generation runs instead of running them, for tests that
// also see the graphics context's headers (whose sky enumeration is named as the core
// model's is, so the model's headers stay out of them).

#include <map>
#include <memory>
#include <vector>

#include <QString>

#include "svcore/BBox.h"
#include "svframework/OrvDocument.h"

namespace fwtest {

using RegionMap = std::map<short, orv::BBox<2, double>>;

// The model file opened by a document whose City() is a second, recording model over the same
// file; each Generate call appends its regions (empty for a whole run) to `runs`.
std::unique_ptr<orv::OrvDocument> OpenRecordingDocument(const QString& path,
                                                        std::vector<RegionMap>* runs);

} // namespace fwtest
