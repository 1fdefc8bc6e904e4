// Lays the occlusion term onto the frame. Plain: black with the occlusion (times
// gCompositeFactor) as alpha, which "colour times alpha over" blending turns into a product
// with what the target holds. USE_SCENE_BUFFER: the scene image gSceneTex times the unoccluded
// share, written as it is.
technique Main
pass P0 vertex=QuadVS fragment=CompositePS
sampler gSourceSamp gSourceTex
sampler gSceneSamp gSceneTex
glsl

uniform float gCompositeFactor = 1.0;
uniform sampler2D gSourceTex;
#ifdef USE_SCENE_BUFFER
uniform sampler2D gSceneTex;
#endif

SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void QuadVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
void CompositePS() {
    float occlusion = clamp((1.0 - texture(gSourceTex, vUV).r) * gCompositeFactor, 0.0, 1.0);
#ifdef USE_SCENE_BUFFER
    vec4 scene = texture(gSceneTex, vUV);
    sv_Target0 = vec4(scene.rgb * (1.0 - occlusion), scene.a);
#else
    sv_Target0 = vec4(0.0, 0.0, 0.0, occlusion);
#endif
}
#endif
