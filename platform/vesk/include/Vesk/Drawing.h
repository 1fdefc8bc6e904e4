#pragma once
// The draw manager: draws that need no geometry of the caller's.

#include <map>
#include <mutex>

#include "Vesk/Mesh.h"

namespace Vesk {
namespace Devices {

class EffectInstance;

class VESK_EXPORT DrawManager {
public:
    // One quad covering the bound targets at the given depth, drawn with the
    // instance in all its passes (null: the default effect, which shows the
    // context's colour and texture). Its texture coordinates run from (0, 0)
    // at the top left to (1, 1) at the bottom right. For this draw the
    // context's world, view and projection are the identity and its override
    // instance is set aside; both are restored afterwards. mode and final are
    // accepted for the callers' sake.
    bool DrawFullScreenQuad(ADrawContext& ctx, int mode, EffectInstance* instance,
                            float depth = 0.0f, int final = 1);

private:
    Objects::AutoPtr<SimpleMesh> Quad(float depth);
    std::mutex m_lock;
    std::map<float, Objects::AutoPtr<SimpleMesh>> m_quads;
};

} // namespace Devices
} // namespace Vesk
