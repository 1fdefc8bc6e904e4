// Instances thinning out towards an eye distance, for the instanced variants of the materials.
// A screen-door fade: it needs neither blending nor sorting, and the ID buffer thins out with
// the colour. No fade while the end is 0.
uniform float InstanceFadeStart = 0.0;
uniform float InstanceFadeEnd = 0.0;

#ifdef SV_FRAGMENT_SHADER
void InstanceFadeOrDiscard(vec3 world) {
    if (InstanceFadeEnd > 0.0) {
        float keep = 1.0 - clamp((distance(world, sv_EyePosition) - InstanceFadeStart) /
                                     max(InstanceFadeEnd - InstanceFadeStart, 1e-6), 0.0, 1.0);
        ivec2 p = ivec2(gl_FragCoord.xy) & 3;
        const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0,
                                          1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
        if (keep * 16.0 <= bayer[p.y * 4 + p.x] + 0.5)
            discard;
    }
}
#endif
