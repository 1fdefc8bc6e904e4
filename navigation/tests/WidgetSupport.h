/*
 * Wraps the base fakes so that a test can read back, in order, what reached them. The drawing
 * overrides of RecordingRenderer ask FakeRenderer first, and a call it refuses leaves no entry in
 * the log. Passes, geometry and icons share that one log, so what was drawn between a "Begin" and
 * its "End" can be told from their order. RecordingOperations works the other way round: it notes
 * a request before handing it on, so its lists hold refused requests too. The lists only grow; a
 * test that wants a fresh start clears them itself.
 */
#pragma once

// Fakes for the on-screen widgets (orientation cube, toolbar, navigation bar): a renderer
// that records every pass, draw, icon and pick with its material, and camera operations
// that record the shots and operations the widgets start. Picking is the renderer base's,
// so hit tests are real.

#include <string>
#include <vector>

#include "NavSupport.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/math/Box2.h"

namespace navtest {

// One flat record for every kind of call: only the fields that apply to the kind are filled, the
// rest keep the defaults given here.
struct RecordedCall {
    std::string what;  // "Begin", "End", "Geometry", "Icon", "Dynamic"
    int mode = -1;     // render mode of a pass
    Orbitra::Box2 box; // the pass's viewport or the icon's box
    unsigned count = 0;
    Orbitra::Renderer::MaterialParams material;
    // Three floats per vertex, so a call with count 6 leaves 18 of them.
    std::vector<float> positions;
    double opacity = 0.0; // of an icon
    Orbitra::TextureID texture = Orbitra::kNoTexture;
};

class RecordingRenderer : public FakeRenderer {
public:
    std::vector<RecordedCall> log;
    std::vector<int> menus;
    std::vector<std::pair<int, int>> ucsMenus;
    int pickQuads = 0;

    bool BeginRender(const Orbitra::Box2& viewport, const Orbitra::CameraParameters& camera,
                     RenderMode mode) override {
        if (!FakeRenderer::BeginRender(viewport, camera, mode))
            return false;
        RecordedCall call;
        call.what = "Begin";
        call.mode = mode;
        call.box = viewport;
        log.push_back(call);
        return true;
    }
    bool EndRender() override {
        if (!FakeRenderer::EndRender())
            return false;
        RecordedCall call;
        call.what = "End";
        log.push_back(call);
        return true;
    }
    bool RenderGeometry(unsigned count, const float* positions, const float* texcoords,
                        const MaterialParams* material) override {
        // The pointers are read only once the base has accepted the call; from there material must
        // not be null and positions must hold 3 * count floats.
        if (!FakeRenderer::RenderGeometry(count, positions, texcoords, material))
            return false;
        RecordedCall call;
        call.what = "Geometry";
        call.count = count;
        call.material = *material;
        call.positions.assign(positions, positions + 3 * count);
        log.push_back(call);
        return true;
    }
    bool Render(Orbitra::ResourceIcon2D* icon) override {
        if (!FakeRenderer::Render(icon))
            return false;
        RecordedCall call;
        call.what = "Icon";
        // Values are copied at the time of drawing, so a later change to the icon does not alter
        // the record.
        call.box = icon->box;
        call.opacity = icon->Opacity();
        call.texture = icon->texture;
        log.push_back(call);
        return true;
    }
    bool Render(Orbitra::DynamicIcon2D* icon) override {
        if (!FakeRenderer::Render(icon))
            return false;
        RecordedCall call;
        call.what = "Dynamic";
        call.box = icon->box;
        call.opacity = icon->Opacity();
        log.push_back(call);
        return true;
    }
    // Counts calls, not quads, and does so before the base tests for a hit: one call with count 3
    // adds one, hit or miss.
    bool PickQuads(unsigned count, const float* vertices, int id) override {
        ++pickQuads;
        return FakeRenderer::PickQuads(count, vertices, id);
    }
    bool OpenMenu(Orbitra::MenuID id) override {
        menus.push_back(id);
        return true;
    }
    bool OpenUCSMenu(int x, int y) override {
        ucsMenus.emplace_back(x, y);
        return true;
    }

    // Answers copies in drawing order, which stay valid when the log grows; the pass each came
    // from is no longer visible in them.
    std::vector<RecordedCall> Geometry() const {
        std::vector<RecordedCall> out;
        for (const RecordedCall& call : log)
            if (call.what == "Geometry")
                out.push_back(call);
        return out;
    }
};

// Camera operations that also record what the widgets ask of them.
class RecordingOperations : public FakeCameraOperations {
public:
    struct Position {
        int index, x, y;
    };
    std::vector<Orbitra::ViewAlignShotParameters> viewAligns;
    std::vector<Orbitra::TransitionShotParameters> transitions;
    std::vector<Position> begins;
    std::vector<Position> positions;
    std::vector<int> ends;

    bool StartViewAlignShot(const Orbitra::ViewAlignShotParameters& p) override {
        // Recorded first, so the parameters are kept even when the shot does not start.
        viewAligns.push_back(p);
        return CameraOperations::StartViewAlignShot(p);
    }
    bool StartTransitionShot(const Orbitra::TransitionShotParameters& p) override {
        transitions.push_back(p);
        return CameraOperations::StartTransitionShot(p);
    }
    bool BeginOperation(int index, int x, int y) override {
        begins.push_back({index, x, y});
        return CameraOperations::BeginOperation(index, x, y);
    }
    bool SetOperationPosition(int x, int y, int index) override {
        // The record puts index first while the call takes it last, so the arguments change places
        // here.
        positions.push_back({index, x, y});
        return CameraOperations::SetOperationPosition(x, y, index);
    }
    bool EndOperation(int index) override {
        ends.push_back(index);
        return CameraOperations::EndOperation(index);
    }
};

} // namespace navtest
