#pragma once

#include <cstdint>

namespace orv {

// Receiver of the events of a zero-context git diff of a model repository.
class IDiffReadCallback {
public:
    virtual ~IDiffReadCallback() = default;
    virtual void BeginTable(const wchar_t* table) = 0;
    virtual void SetBucket(std::int64_t bucket) = 0;
    virtual void ProcessLine(const char* line) = 0;
    virtual void ConflictMine() {}
    virtual void ConflictBase() {}
    virtual void ConflictTheirs() {}
    virtual void ConflictEnd() {}
    virtual void EndTable() = 0;
    virtual void StyleCatalogChanged(const wchar_t* fileName) = 0;
};

} // namespace orv
