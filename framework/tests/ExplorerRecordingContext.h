#pragma once

// A graphics context that records the layer switches it is given instead of drawing; kept in
// a source of its own, since the context's headers name a sky enumeration as the model's do.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace orv {
class VeskGraphicsContext;
}

namespace explorer_recording_context {

// ("visible" or "lod", layer id, flag)
using Call = std::tuple<std::string, std::int64_t, bool>;

class RecordingContext {
public:
    RecordingContext();
    ~RecordingContext();
    RecordingContext(const RecordingContext&) = delete;
    RecordingContext& operator=(const RecordingContext&) = delete;

    orv::VeskGraphicsContext* gc() const;
    std::vector<Call>& calls();

private:
    class Context;
    std::unique_ptr<Context> m_context;
};

} // namespace explorer_recording_context
