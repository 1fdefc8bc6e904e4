#include "svvisual/Renderer/ShadowRenderer.h"

#include <map>

#include "svcore/Log.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;

const wchar_t* const ShadowRenderer::MapFragmentName = L"VE_SoftShadows_Map_Fixed";
const wchar_t* const ShadowRenderer::RenderFragmentName = L"VE_SoftShadows_Render";

void* ShadowFragment::GetInterface(const Intern& n) {
    static const Intern self(L"ShadowFragment"), clone(L"IClone");
    if (n == clone)
        return static_cast<Vesk::Objects::IClone*>(this);
    return n == self ? this : Vesk::Objects::IBaseInterface::GetInterface(n);
}

// The fragments of the graphics system's fragment library. Our graphics layer ships none, so
// the catalogue stays empty.
struct ShadowRenderer::FragmentManager {
    int mode = 2;
    std::map<std::wstring, FragmentPtr> fragments;
};

ShadowRenderer::FragmentPtr ShadowRenderer::DefineShadowMapFragment() {
    FragmentPtr f(new ShadowFragment);
    f->name = MapFragmentName;
    f->featureLevel = 20;
    f->fragmentType = 13;
    f->description = L"Soft shadow map generation.";
    f->inputs = {{L"world", L"world"},           {L"cameraLight", L"camera"},
                 {L"previousScript", L"target"}, {L"ShadowMapSize", L"int"},
                 {L"SoftenFlag", L"bool"},       {L"Softness", L"int"},
                 {L"shadowMap", L"target"},      {L"localTarget", L"target"}};
    f->outputs = {{L"output", L"target"}};
    f->script = {
        {L"SetRenderer", L"ScriptPipeRenderer", L"::StdDrawAgents"},
        {L"SetCamera", L"@cameraLight"},
        {L"SetEffect", L"ShadowMapEffect", L"SoftShadows_ShadowMap"},
        {L"SetEffectParameter", L"ShadowMapEffect", L"gShadowMapSize", L"@ShadowMapSize"},
        {L"Declare", L"localState", L"stateSetter"},
        {L"SetStateCommand", L"SetStateParameter", L"localState", L"SetBlendEnable", L"false",
         L"0"},
        {L"SetStateCommand", L"SetStateParameter", L"localState", L"CullMode", L"ECullBack"},
        {L"SetStateCommand", L"CommitNewState", L"localState"},
        {L"SetTarget", L"0", L"@shadowMap"},
        {L"SetDepthStencil", L""},
        {L"Clear", L"0.0, 0.0, 0.0, 0.0", L"1.0", L"0"},
        {L"Render", L"@world"},
        {L"If", L"@SoftenFlag"},
        {L"SetEffect", L"BlurH", L"Blur", L"BlurHoriz", L"BLUR_AMOUNT=@Softness"},
        {L"SetTexture", L"BlurH", L"gSourceTex", L"PointClamp", L"@shadowMap"},
        {L"SetEffectParameter", L"BlurH", L"gSourceSamp", L"PointClamp"},
        {L"SetTarget", L"0", L"@localTarget"},
        {L"Render", L"Quad"},
        {L"SetTexture", L"BlurH", L"gSourceTex", L"PointClamp", L""},
        {L"SetEffect", L"BlurV", L"Blur", L"BlurVert", L"BLUR_AMOUNT=@Softness"},
        {L"SetTexture", L"BlurV", L"gSourceTex", L"PointClamp", L"@localTarget"},
        {L"SetEffectParameter", L"BlurV", L"gSourceSamp", L"PointClamp"},
        {L"SetTarget", L"0", L"@shadowMap"},
        {L"Render", L"Quad"},
        {L"SetTexture", L"BlurV", L"gSourceTex", L"PointClamp", L""},
        {L"EndIf"},
        {L"SetStateCommand", L"RestorePreviousState", L"localState"},
        {L"SetParameter", L"@output", L"@shadowMap"},
        {L"RestoreOverrideEffect"}};
    return f;
}

ShadowRenderer::ShadowRenderer(const DevicePtr& device)
    : m_device(device), m_shadowCamera(new vd::ARenderCamera) {
    initFragmentManager();
    AutoPtr<Vesk::Objects::IBaseInterface> prototype(DefineShadowMapFragment().Get());
    Vesk::Objects::ObjModel::Factory().ReplaceObject(Intern(MapFragmentName), prototype);
    FragmentPtr map = acquireFragment(MapFragmentName);
    FragmentPtr render = acquireFragment(RenderFragmentName);
    if (!map || !render) {
        ORV_LOG_WARN(L"Fragment Scripts not found. We might need some adaptions to Vesk changes.");
        return;
    }
    // Both fragments exist only with a fragment library; the graph, its draw context and the
    // two 1024 x 1024 targets follow them.
    m_drawContext = new vd::ADrawContext(device.Get());
    m_shadowMap =
        vd::AcquireTarget(device.Get(), 1024, 1024, vd::eFormatShadowMap, 1, 0, 1, true, 0);
    m_localTarget =
        vd::AcquireTarget(device.Get(), 1024, 1024, vd::eFormatShadowMap, 1, 0, 1, true, 0);
    m_graphReady = true;
}

ShadowRenderer::ShadowRenderer(ShadowRenderer&& other) noexcept = default;
ShadowRenderer& ShadowRenderer::operator=(ShadowRenderer&& other) noexcept = default;
ShadowRenderer::~ShadowRenderer() = default;

void ShadowRenderer::initFragmentManager() {
    if (!m_fragmentManager)
        m_fragmentManager = std::make_unique<FragmentManager>();
}

ShadowRenderer::FragmentPtr ShadowRenderer::acquireFragment(const std::wstring& name) {
    const Intern key(name);
    AutoPtr<Vesk::Objects::IBaseInterface> made =
        Vesk::Objects::ObjModel::Factory().CreateObject(key);
    FragmentPtr fragment(dynamic_cast<ShadowFragment*>(made.Get()));
    if (!fragment) {
        initFragmentManager();
        auto it = m_fragmentManager->fragments.find(name);
        if (it != m_fragmentManager->fragments.end())
            fragment = it->second;
    }
    if (!fragment)
        ORV_LOG_WARN(L"Failed to acquire fragment: " << name);
    return fragment;
}

void ShadowRenderer::render(const TargetPtr&, const TargetPtr&, const AutoPtr<vd::IRenderCamera>&,
                            Vesk::Objects::IWorld* world) {
    if (world)
        m_shadowCamera =
            VeskUtil::CreateDirectionalLightCamera(m_lightDirection, world->WorldBounds(0.0));
    // Without a graph there is nothing to interpret: no drawing.
    if (!m_graphReady)
        return;
}

} // namespace orv
