#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/World.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// A fragment script: a named piece of a render graph with typed inputs and outputs and the
// commands that run it.
class SVVISUAL_EXPORT ShadowFragment : public Vesk::Objects::IBaseInterface,
                                       public Vesk::Objects::IClone {
public:
    struct Port {
        std::wstring name;
        std::wstring type;
    };
    std::wstring name;
    int featureLevel = 0;
    int fragmentType = 0;
    std::wstring description;
    std::vector<Port> inputs;
    std::vector<Port> outputs;
    std::vector<std::vector<std::wstring>> script;

    Vesk::Objects::IBaseInterface* Clone() const override { return new ShadowFragment(*this); }
    void* GetInterface(const Vesk::Objects::Intern& n) override;
};

// Soft shadows of a directional light over a rendered scene through fragment scripts: a
// shadow-map fragment of ours and the graphics layer's shadow-render fragment (from its fragment
// library), joined into one graph that each render interprets. When a fragment is missing the
// pass reports it when it is made and then never draws.
class SVVISUAL_EXPORT ShadowRenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using TargetPtr = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;
    using FragmentPtr = Vesk::Objects::AutoPtr<ShadowFragment>;

    static const wchar_t* const MapFragmentName;
    static const wchar_t* const RenderFragmentName;

    explicit ShadowRenderer(const DevicePtr& device);
    // Copies share the counted members and take the fragment manager over.
    ShadowRenderer(ShadowRenderer&& other) noexcept;
    ShadowRenderer& operator=(ShadowRenderer&& other) noexcept;
    virtual ~ShadowRenderer();

    void setLightDirection(const Vesk::vec3<float>& direction) { m_lightDirection = direction; }
    void render(const TargetPtr& finalTarget, const TargetPtr& depthStencil,
                const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                Vesk::Objects::IWorld* world);
    Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera> getShadowCamera() const {
        return m_shadowCamera;
    }
    TargetPtr getShadowMap() const { return m_shadowMap; }
    // Whether both fragments were found and joined into a graph.
    bool hasGraph() const { return m_graphReady; }
    // How many times the shadow map was drawn: renders keep the last map while the light
    // camera and the world it shows are the same.
    unsigned shadowMapRenderCount() const { return m_mapRenders; }

    // The definition of the shadow-map fragment.
    static FragmentPtr DefineShadowMapFragment();
    // The fragments of a fragment library's text (see the layer's VeskFragments.vfl); a
    // malformed fragment is left out with a warning naming its line.
    static std::vector<FragmentPtr> ReadFragmentLibrary(std::istream& in);

private:
    struct FragmentManager;
    struct ScriptInterpreter;
    void initFragmentManager();
    FragmentPtr acquireFragment(const std::wstring& name);
    bool isGraphInput(const std::wstring& name) const;
    template <class T> void setInput(const std::wstring& name, const T& value);
    // The shadow map and the blur's intermediate at that size, handed to the graph.
    void acquireMaps(unsigned size);

    DevicePtr m_device;
    Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera> m_shadowCamera;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_drawContext;
    TargetPtr m_shadowMap, m_localTarget;
    Vesk::vec3<float> m_lightDirection{-1, -1, -1};
    std::unique_ptr<FragmentManager> m_fragmentManager;
    std::unique_ptr<ScriptInterpreter> m_interpreter;
    // The graph: the map fragment's output feeds the render fragment's "ShadowMap".
    FragmentPtr m_mapFragment, m_renderFragment;
    bool m_graphReady = false;
    // The map last drawn and what it was drawn from.
    bool m_mapKept = false;
    std::uint64_t m_mapKey = 0;
    unsigned m_mapRenders = 0;
};

} // namespace orv
