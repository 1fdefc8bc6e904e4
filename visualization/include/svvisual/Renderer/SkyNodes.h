#pragma once

#include <string>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/SceneNodes.h"
#include "svcore/SkyType.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The scene node a sky pass draws behind the scene: a mesh around the eye with the sky
// texture, which also serves as the environment map of reflecting effects.
class SVVISUAL_EXPORT ISkyNode : public Vesk::Graphics::GeometryNode {
public:
    explicit ISkyNode(Vesk::Devices::AVirtualDevice* device);
    ISkyNode(const ISkyNode& other);
    ISkyNode& operator=(const ISkyNode& other);
    ~ISkyNode() override;

    virtual SkyType type() const = 0;
    virtual bool createSkyTextureEffect(const std::wstring& path) = 0;
    // Scales the node by size (its y axis mirrored) and moves it to centre.
    virtual void updateWorldMatrix(const Vesk::vec3<float>& centre, float size);
    virtual void createGeometry() = 0;
    virtual std::wstring getName() const = 0;
    virtual Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> getEnvMapTexture() const;

    Vesk::Devices::EffectInstance* effectInstance() const { return m_effectInstance.Get(); }

protected:
    // Loads the sky texture through the device's texture cache (read from disk again when the
    // same file was the kind's last load); false with the kind's message when it cannot.
    bool loadTexture(const std::wstring& path, const void** lastTexture, bool box);
    // Makes mesh the node's geometry with its effect instance, never culled, at identity.
    void attachGeometry(Vesk::Devices::SimpleMesh* mesh);

    Vesk::Devices::AVirtualDevice* m_device;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_effectInstance;
    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> m_texture;
};

// A cube around the eye textured with a cube map.
class SVVISUAL_EXPORT SkyBox : public ISkyNode {
public:
    explicit SkyBox(Vesk::Devices::AVirtualDevice* device);
    SkyBox(Vesk::Devices::AVirtualDevice* device, const std::wstring& cubeMapPath);

    SkyType type() const override { return SkyBoxType; }
    bool createSkyTextureEffect(const std::wstring& path) override;
    void createGeometry() override;
    std::wstring getName() const override;
    // The sky as reflecting effects look it up: a latitude-longitude picture made from the cube
    // map (null when the cube map's format cannot be read on the processor).
    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> getEnvMapTexture() const override;
    // A width x height RGBA picture of the cube map's texels by direction: column u (0..1) is
    // the heading atan2(x, y) + pi over 2 pi, row v the elevation pi / 2 - v pi, in the scene's
    // axes (z up), which map onto the cube's as the box shows them. Null for a cube map other
    // than 8-bit RGBA or BGRA.
    static Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
    LatitudeLongitude(const Vesk::Devices::ASimpleTexture& cube, unsigned width, unsigned height);
    const std::wstring& getUsedDDSFile() const { return m_ddsFile; }
    bool isDX10() const { return m_dx10; }
    bool isDX9() const { return m_dx9; }

    // Compared only, never dereferenced.
    static const void* m_lastTexture;

private:
    void checkGfxAPI();
    bool m_dx10 = false;
    bool m_dx9 = false;
    std::wstring m_ddsFile;
    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> m_latLong;
};

// A sphere around the eye textured with an ordinary image through the solid effect.
class SVVISUAL_EXPORT SkyDome : public ISkyNode {
public:
    explicit SkyDome(Vesk::Devices::AVirtualDevice* device);
    SkyDome(Vesk::Devices::AVirtualDevice* device, const std::wstring& imagePath);

    SkyType type() const override { return SkyDomeType; }
    bool createSkyTextureEffect(const std::wstring& path) override;
    void createGeometry() override;
    std::wstring getName() const override;
    const std::wstring& getImage() const { return m_image; }

    static const void* m_lastTexture;

private:
    std::wstring m_image;
};

} // namespace orv
