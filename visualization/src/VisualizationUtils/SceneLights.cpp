#include "svvisual/VisualizationUtils/SceneLights.h"

#include <cmath>

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

Vesk::vec3<float> Normalised(float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    return {x / len, y / len, z / len};
}

} // namespace

AutoPtr<vd::GraphicScheme> SceneLights::Create() {
    AutoPtr<vd::GraphicScheme> scheme(new vd::GraphicScheme);
    // Two full-strength lights without ambient light blew walls facing both of them out to white
    // and left walls facing away black. The strengths add up below 1 for every wall and roof
    // (at most 0.63 diffuse on a wall, 0.22 on a roof, plus 0.3 ambient), so that a white
    // facade keeps its texture, and walls facing away keep their colour.
    vd::BasicLightValues first(vd::eLightDirectional, {0.5f, 0.5f, 0.5f}, {0.7f, 0.7f, 0.7f},
                               {0.3f, 0.3f, 0.3f});
    first.Direction = Normalised(1.0f, 1.0f, -0.5f);
    // The sun: the view lays its shadows over the scene.
    first.CastsShadow = true;
    vd::BasicLightValues second(vd::eLightDirectional, {0.2f, 0.2f, 0.2f}, {0, 0, 0}, {0, 0, 0});
    second.Direction = Normalised(1.0f, 0.1f, -0.3f);
    scheme->AddInstance(AutoPtr<vd::LightInstance>(new vd::LightInstance(first)).Get());
    scheme->AddInstance(AutoPtr<vd::LightInstance>(new vd::LightInstance(second)).Get());
    return scheme;
}

} // namespace orv
