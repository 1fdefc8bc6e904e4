// The last full-screen step of a frame: gTexture1 (the scene) weighted with gTexture2 (the
// highlighting mask), each texture's alpha laid over the result where its switch is on, then
// the colour filters. ORV_NO_SECOND_TEXTURE leaves the mask out; ORV_APPLY_GRAYSCALE,
// ORV_APPLY_SEPIA and ORV_APPLY_BRIGHTNESSCONTRAST (with gContrast and gBrightness) filter.
technique Main
pass P0 vertex=BlendVS fragment=BlendPS
sampler gSampler1 gTexture1
sampler gSampler2 gTexture2
glsl

uniform sampler2D gTexture1;
uniform sampler2D gTexture2;
uniform float gWeight1 = 1.0;
uniform float gWeight2 = 0.0;
uniform float gUseAlpha1 = 0.0;
uniform float gUseAlpha2 = 1.0;
#ifdef ORV_APPLY_BRIGHTNESSCONTRAST
uniform float gContrast = 0.0;
uniform float gBrightness = 0.0;
#endif

SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void BlendVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
void BlendPS() {
    vec4 t1 = texture(gTexture1, vUV);
#ifdef ORV_NO_SECOND_TEXTURE
    // Kept in use so that every variant has the same parameters; never true for a weight.
    vec4 t2 = gWeight2 < -1.0e30 ? texture(gTexture2, vUV) : vec4(0.0);
#else
    vec4 t2 = texture(gTexture2, vUV);
#endif
    vec3 rgb = t1.rgb * gWeight1 + t2.rgb * gWeight2;
    if (gUseAlpha1 > 0.5)
        rgb = mix(rgb, t1.rgb, t1.a);
    if (gUseAlpha2 > 0.5)
        rgb = mix(rgb, t2.rgb, t2.a);
#ifdef ORV_APPLY_GRAYSCALE
    rgb = vec3(dot(rgb, vec3(0.299, 0.587, 0.114)));
#endif
#ifdef ORV_APPLY_SEPIA
    rgb = vec3(dot(rgb, vec3(0.393, 0.769, 0.189)), dot(rgb, vec3(0.349, 0.686, 0.168)),
               dot(rgb, vec3(0.272, 0.534, 0.131)));
#endif
#ifdef ORV_APPLY_BRIGHTNESSCONTRAST
    rgb = (rgb - 0.5) * (1.0 + gContrast) + 0.5 + gBrightness;
#endif
    sv_Target0 = vec4(clamp(rgb, 0.0, 1.0), t1.a);
}
#endif
