// Separable box blur of a depth map, drawn as a full-screen quad into a depth
// target: each pixel's depth becomes the mean of 2 BLUR_AMOUNT + 1 texels
// along one axis, so that shadow edges fall off over that many texels.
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

SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void BlurVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
float BlurAlong(vec2 step) {
    float sum = 0.0;
    for (int i = -BLUR_AMOUNT; i <= BLUR_AMOUNT; ++i)
        sum += texture(gSourceTex, vUV + float(i) * step).r;
    return sum / float(2 * BLUR_AMOUNT + 1);
}

void BlurHorizPS() {
    gl_FragDepth = BlurAlong(vec2(1.0 / float(textureSize(gSourceTex, 0).x), 0.0));
}

void BlurVertPS() {
    gl_FragDepth = BlurAlong(vec2(0.0, 1.0 / float(textureSize(gSourceTex, 0).y)));
}
#endif
