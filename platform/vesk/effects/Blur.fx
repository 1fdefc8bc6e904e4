// Separable blur of a depth map, drawn as a full-screen quad into a depth
// target: each texel's depth becomes the mean of the texel and of up to
// BLUR_AMOUNT pairs of texels on either side along one axis, taken outwards
// for as long as each pair lies on one plane with the texel. A pair across an
// outline (two surfaces, or a surface and the cleared background) ends the
// run: a caster's depth never spreads past its outline, where it would lay
// shadow on ground that nothing hides from the light. A flat surface keeps
// its depths; a curved one is evened out along its curve.
technique BlurHoriz
pass P0 vertex=BlurVS fragment=BlurHorizPS
technique BlurVert
pass P0 vertex=BlurVS fragment=BlurVertPS
sampler gSourceSamp gSourceTex
glsl

#ifndef BLUR_AMOUNT
#define BLUR_AMOUNT 2
#endif

uniform sampler2D gSourceTex;
// How far, in depth, a pair i texels out may bend off the plane through the texel.
uniform float gPlaneTolerance = 1e-5;

SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void BlurVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
float BlurAlong(vec2 step) {
    float centre = texture(gSourceTex, vUV).r;
    if (centre >= 1.0)
        return centre;
    float sum = centre;
    float count = 1.0;
    for (int i = 1; i <= BLUR_AMOUNT; ++i) {
        float a = texture(gSourceTex, vUV - float(i) * step).r;
        float b = texture(gSourceTex, vUV + float(i) * step).r;
        if (a >= 1.0 || b >= 1.0 || abs(a + b - 2.0 * centre) > gPlaneTolerance * float(i))
            break;
        sum += a + b;
        count += 2.0;
    }
    return sum / count;
}

void BlurHorizPS() {
    gl_FragDepth = BlurAlong(vec2(1.0 / float(textureSize(gSourceTex, 0).x), 0.0));
}

void BlurVertPS() {
    gl_FragDepth = BlurAlong(vec2(0.0, 1.0 / float(textureSize(gSourceTex, 0).y)));
}
#endif
