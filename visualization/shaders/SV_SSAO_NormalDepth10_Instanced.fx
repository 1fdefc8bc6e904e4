// Normal-depth pass of the ambient occlusion: target 0 the view-space normal (packed to 0..1)
// with a coarse depth code in alpha for the blur's edge test, target 1 the view-space depth.
// ORV_USE_INSTANCING is taken care of by the instance rows; ORV_USE_ALPHA_MAP cuts out the
// pixels where gAlphaMap is transparent.
technique Main
pass P0 vertex=NormalDepthVS fragment=NormalDepthPS
sampler gAlphaSampler gAlphaMap
glsl

#ifdef ORV_USE_ALPHA_MAP
uniform sampler2D gAlphaMap;
#endif

SV_VARYING vec3 vNormal;
SV_VARYING float vDepth;
SV_VARYING vec2 vUV;

#ifdef SV_VERTEX_SHADER
void NormalDepthVS() {
    vec4 world = sv_WorldPosition();
    vec4 view = sv_View * world;
    gl_Position = sv_Projection * view;
    vNormal = mat3(sv_View) * sv_WorldNormal();
    vDepth = view.z;
    vUV = sv_TexCoord0;
}
#endif

#ifdef SV_FRAGMENT_SHADER
void NormalDepthPS() {
#ifdef ORV_USE_ALPHA_MAP
    if (texture(gAlphaMap, vUV).a < 0.5)
        discard;
#endif
    vec3 n = normalize(vNormal);
    sv_Target0 = vec4(n * 0.5 + 0.5, 1.0 - exp(-max(vDepth, 0.0) / 64.0));
    sv_Target1 = vec4(vDepth, 0.0, 0.0, 1.0);
}
#endif
