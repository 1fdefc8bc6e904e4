// Vertex colours at an opacity; with LIT, lit by the draw's lights (ambient
// plus diffuse).
technique Main
pass P0 vertex=VertexColorVS fragment=VertexColorPS
glsl
#ifdef LIT
#include "VeskLighting.fxh"
#endif

uniform float Opacity = 1.0;

SV_VARYING vec4 vColor;
SV_VARYING vec3 vWorld;
SV_VARYING vec3 vNormal;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void VertexColorVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
#ifdef LIT
    vNormal = sv_WorldNormal();
#else
    vNormal = vec3(0.0, 0.0, 1.0);
#endif
    vColor = sv_Color;
    vId = sv_VertexObjectID();
}
#endif

#ifdef SV_FRAGMENT_SHADER
void VertexColorPS() {
    sv_ClipOrDiscard(vWorld);
    vec4 c = vec4(vColor.rgb, vColor.a * Opacity);
#ifdef LIT
    SvLighting light = sv_Lighting(vWorld, normalize(vNormal), 1.0);
    c.rgb *= light.ambient + light.diffuse;
#endif
    sv_AlphaTestOrDiscard(c.a);
    sv_Target0 = c;
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
