#pragma once

// A shot editor without a window, and a storyboard wired to the test fakes.

#include <string>
#include <vector>

#include "NavSupport.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"

namespace navtest {

class FakeShotEditor : public Orbitra::ShotEditor {
public:
    bool IsShown() override { return shown; }
    void SetPreviewing(bool on) override { calls.push_back(on ? "preview on" : "preview off"); }
    void SetSequencePlaying(bool on) override { calls.push_back(on ? "lock" : "unlock"); }
    void SetRecording(bool on) override { calls.push_back(on ? "record on" : "record off"); }
    bool CheckFirstKeyframeSpeed(Orbitra::Sequence*, Orbitra::ShotData*,
                                 Orbitra::ShotData*) override {
        return allowMoves;
    }
    bool Show(bool show) override {
        shown = show;
        return true;
    }
    bool TransferData(bool toShot) override {
        ++(toShot ? saves : loads);
        return true;
    }
    bool shown = false;
    bool allowMoves = true;
    int saves = 0;
    int loads = 0;
    std::vector<std::string> calls;
};

// A storyboard with camera operations, renderer and editor; the camera stands 10 units in
// front of the origin in a world with z up.
class StoryboardRig {
public:
    StoryboardRig() {
        Orbitra::ApplicationParameters& p = ops.GetApplicationParameters();
        p.worldUp = p.localUp = Orbitra::Vector3(0, 0, 1);
        p.worldFront = p.localFront = Orbitra::Vector3(0, 1, 0);
        ops.appCamera = MakeCamera(Orbitra::Vector3(0, -10, 0), Orbitra::Vector3(0, 0, 0),
                                   Orbitra::Vector3(0, 0, 1));
        storyboard.SetCameraOperations(&ops);
        storyboard.SetRenderer(&renderer);
        storyboard.SetShotEditor(&editor);
        storyboard.Resize(400, 200);
        editor.SetStoryboard(&storyboard);
        storyboard.Initialize();
    }
    ~StoryboardRig() { storyboard.Shutdown(); }

    // One drawn frame dt seconds after the last.
    void Frame(double dt) {
        now += dt;
        ops.Update(now);
        storyboard.Render(true);
    }

    FakeCameraOperations ops;
    FakeRenderer renderer;
    FakeShotEditor editor;
    Orbitra::Storyboard storyboard;
    double now = 0.0;
};

// A still shot (kind 9) of the given duration at a camera looking at the origin from x.
inline Orbitra::ShotData* StillShot(double x, double duration, int transition = Orbitra::Cut) {
    auto* shot = new Orbitra::ShotData(MakeCamera(
        Orbitra::Vector3(x, -10, 0), Orbitra::Vector3(x, 0, 0), Orbitra::Vector3(0, 0, 1)));
    shot->type = Orbitra::ShotStill;
    shot->duration = duration;
    shot->transitionType = transition;
    return shot;
}

} // namespace navtest
