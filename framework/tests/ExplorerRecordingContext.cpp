/*
 * Stores layer visibility and LOD switches as tuples in call order and does not pass them to the
 * base class; a test hands gc() to the code it tries and then reads calls().
 */
#include "ExplorerRecordingContext.h"

#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace explorer_recording_context {

class RecordingContext::Context : public orv::VeskGraphicsContext {
public:
    std::vector<Call> calls;
    void setLayerVisible(int64_t layer, bool visible) override {
        calls.emplace_back("visible", layer, visible);
    }
    void setLayerLODEnabled(int64_t layer, bool enabled) override {
        calls.emplace_back("lod", layer, enabled);
    }
};

RecordingContext::RecordingContext() : m_context(new Context) {}

// Defined here, where Context is a complete type, because unique_ptr needs that to delete it.
RecordingContext::~RecordingContext() = default;

orv::VeskGraphicsContext* RecordingContext::gc() const {
    return m_context.get();
}

std::vector<Call>& RecordingContext::calls() {
    return m_context->calls;
}

} // namespace explorer_recording_context
