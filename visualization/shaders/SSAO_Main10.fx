// Occlusion term per pixel: NUM_SAMPLES points on a disc around the pixel (radius a fixed part
// of its distance, so the look does not depend on the scene's scale), each occluding by how far
// it rises above the pixel's surface, fading with distance. Output: the unoccluded share in rgb.
// gRandomSamp filters an optional noise texture that turns the disc per pixel; without one the
// turn comes from a hash of the pixel. DOUBLE_LAYER is accepted and has no second layer here.
technique Main
pass P0 vertex=QuadVS fragment=OcclusionPS
sampler gRandomSamp gRandomTex
sampler gNormalSamp gNormalTex
sampler gDepthSamp gDepthTex
glsl

#ifndef NUM_SAMPLES
#define NUM_SAMPLES 8
#endif

uniform mat4 gProjection;
uniform bool gPerspectiveFlag = true;
uniform sampler2D gRandomTex;
uniform sampler2D gNormalTex;
uniform sampler2D gDepthTex;

SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void QuadVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
// View-space position of the surface seen at uv, with view depth z.
vec3 ViewPosition(vec2 uv, float z) {
    vec2 ndc = vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
    vec2 scale = vec2(gProjection[0][0], gProjection[1][1]);
    vec2 offset = vec2(gProjection[2][0], gProjection[2][1]);
    if (gPerspectiveFlag)
        return vec3((ndc - offset) * z / scale, z);
    offset = vec2(gProjection[3][0], gProjection[3][1]);
    return vec3((ndc - offset) / scale, z);
}

void OcclusionPS() {
    float z = texture(gDepthTex, vUV).r;
    vec4 nd = texture(gNormalTex, vUV);
    if (nd.a <= 0.0 || z <= 0.0) {
        sv_Target0 = vec4(1.0);
        return;
    }
    vec3 n = normalize(nd.xyz * 2.0 - 1.0);
    vec3 p = ViewPosition(vUV, z);
    float radius = gPerspectiveFlag ? 0.08 * z : 0.08 / abs(gProjection[0][0]);
    vec2 uvRadius = gPerspectiveFlag ? 0.08 * vec2(gProjection[0][0], gProjection[1][1]) * 0.5
                                     : vec2(0.04);
    float turn = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) +
                 texture(gRandomTex, gl_FragCoord.xy / 4.0).r;
    float occlusion = 0.0;
    for (int i = 0; i < NUM_SAMPLES; ++i) {
        float f = (float(i) + 0.5) / float(NUM_SAMPLES);
        float a = 6.2831853 * (f * 7.0 + turn);
        vec2 uv = vUV + vec2(cos(a), sin(a)) * uvRadius * sqrt(f);
        float zs = texture(gDepthTex, uv).r;
        if (zs <= 0.0)
            continue;
        vec3 v = ViewPosition(uv, zs) - p;
        float d = length(v);
        if (d < 1e-5)
            continue;
        float rise = max(dot(n, v / d) - 0.05, 0.0);
        occlusion += rise / (1.0 + (d * d) / (radius * radius));
    }
    float ao = clamp(1.0 - occlusion / float(NUM_SAMPLES), 0.0, 1.0);
    sv_Target0 = vec4(ao, ao, ao, 1.0);
}
#endif
