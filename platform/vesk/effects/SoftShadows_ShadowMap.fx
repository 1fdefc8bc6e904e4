// Depth of the scene as a light sees it, for the shadow pass. Only depth is
// written; the small constant offset (a few texels' worth of depth at the map's
// size) keeps lit surfaces from shadowing themselves.
technique Main
pass P0 vertex=ShadowMapVS fragment=ShadowMapPS
glsl

uniform int gShadowMapSize = 1024;

#ifdef SV_VERTEX_SHADER
void ShadowMapVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    gl_Position.z += 4.0 * gl_Position.w / float(max(gShadowMapSize, 1));
}
#endif

#ifdef SV_FRAGMENT_SHADER
void ShadowMapPS() {
}
#endif
