// Separable blur of gSceneTexture: T_HBlur along rows, T_VBlur along columns, a 9-tap binomial
// kernel. USE_BRIGHT_KERNEL scales the kernel up so that a glow comes out brighter than its
// source.
technique T_HBlur
pass P0 vertex=BlurVS fragment=HBlurPS
technique T_VBlur
pass P0 vertex=BlurVS fragment=VBlurPS
sampler gSceneSampler gSceneTexture
glsl

uniform sampler2D gSceneTexture;

SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void BlurVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
vec4 Blur(vec2 step) {
    const float w[5] = float[5](70.0, 56.0, 28.0, 8.0, 1.0);
    vec4 sum = texture(gSceneTexture, vUV) * w[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(gSceneTexture, vUV + step * float(i)) * w[i];
        sum += texture(gSceneTexture, vUV - step * float(i)) * w[i];
    }
    vec4 c = sum / 256.0;
#ifdef USE_BRIGHT_KERNEL
    c.rgb = min(c.rgb * 2.0, vec3(1.0));
#endif
    return c;
}

void HBlurPS() {
    sv_Target0 = Blur(vec2(1.0 / float(textureSize(gSceneTexture, 0).x), 0.0));
}

void VBlurPS() {
    sv_Target0 = Blur(vec2(0.0, 1.0 / float(textureSize(gSceneTexture, 0).y)));
}
#endif
