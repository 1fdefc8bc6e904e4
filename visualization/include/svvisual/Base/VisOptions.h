#pragma once

namespace orv {

// How the frames of a 3D view look. The framework and the program keep their own copies and hand
// them to the view's context, which checks the multisampling against the device.
struct VisOptions {
    // 0 none, 1 greyscale, 2 sepia.
    using ColorFilter = int;

    // One multisample mode of the device.
    struct AntiAliasingMode {
        int samples = 2;
        int quality = 0;
    };

    double lodQuality = 1.0;
    ColorFilter colorFilter = 0;
    float contrast = 0.0f;
    float brightness = 0.0f;
    // Degrees; the program's "Wide Angle" switch sets 140.
    float fieldOfView = 45.0f;
    bool showBackFaces = false;
    bool wireframe = false;
    bool lightFollowsCamera = false;
    // Below 1: no ambient occlusion.
    int ssaoQuality = 0;
    // The device's multisample type; 1 is off.
    int antiAliasing = 2;
    int antiAliasingQuality = 0;
    // Anisotropic filtering of textures: 0 leaves it to the device (full on graphics hardware,
    // off on a software rasteriser); 1 forces it off, 2 to 16 force that maximum. One device
    // serves every view, so the options applied last hold for all of them.
    int maxAnisotropy = 0;
};

} // namespace orv
