// Depth-aware blur of the occlusion term along gBlurDirection (in pixels): neighbours whose
// depth code (alpha of gDepthTex, the normal target) differs much from the centre's count less,
// so the term does not bleed over silhouettes.
technique Main
pass P0 vertex=QuadVS fragment=BlurPS
sampler gSourceSamp gSourceTex
sampler gDepthSamp gDepthTex
glsl

uniform mat4 gProjection;
uniform bool gPerspectiveFlag = true;
uniform vec2 gBlurDirection = vec2(1.0, 0.0);
uniform sampler2D gSourceTex;
uniform sampler2D gDepthTex;

SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void QuadVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
void BlurPS() {
    vec2 texel = gBlurDirection / vec2(textureSize(gSourceTex, 0));
    float centre = texture(gDepthTex, vUV).a;
    // Orthographic depth codes change more slowly across a surface.
    float tolerance = gPerspectiveFlag ? 0.02 : 0.01;
    if (abs(gProjection[3][3]) > 1.0e30)
        tolerance = 1.0;
    const float w[4] = float[4](0.4, 0.25, 0.12, 0.05);
    vec4 sum = texture(gSourceTex, vUV) * w[0];
    float total = w[0];
    for (int i = 1; i < 4; ++i) {
        for (int s = -1; s <= 1; s += 2) {
            vec2 uv = vUV + texel * float(i * s);
            float weight = w[i] * (abs(texture(gDepthTex, uv).a - centre) < tolerance ? 1.0 : 0.0);
            sum += texture(gSourceTex, uv) * weight;
            total += weight;
        }
    }
    sv_Target0 = sum / total;
}
#endif
