#pragma once

namespace fdo {
class Row;
}

namespace orv {

// Receiver of the rows of diff lines: mode 0 a row to add, 1 a row to remove. The row is
// valid only during the call.
class IDiffFeatureCallback {
public:
    virtual ~IDiffFeatureCallback() = default;
    virtual void OnFeature(int mode, const fdo::Row& row) = 0;
};

} // namespace orv
