#pragma once

#include <cstdint>

namespace orv {

// The changed feature ids of one table, in ascending order.
class IJournalIterator {
public:
    virtual ~IJournalIterator() = default;
    virtual bool Next(std::int64_t& id) = 0;
    virtual void Clear() = 0;
};

} // namespace orv
