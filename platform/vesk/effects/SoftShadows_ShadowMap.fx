// Depth of the scene as a light sees it, for the shadow pass. Only depth is
// written, pushed away from the light by what a receiver needs to clear its
// own surface: the depth a surface gains over two texels (the comparisons of
// the shadow pass reach a texel and a half around a point), and one texel's
// width as depth. A surface seen almost edge-on is pushed back by sixteen
// texels at most, so that it still shadows what lies right behind it.
technique Main
pass P0 vertex=ShadowMapVS fragment=ShadowMapPS
glsl

uniform int gShadowMapSize = 1024;

#ifdef SV_VERTEX_SHADER
void ShadowMapVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
}
#endif

#ifdef SV_FRAGMENT_SHADER
void ShadowMapPS() {
    float z = gl_FragCoord.z;
    // The light's projection is orthographic: a texel is 2 / (scale x size) wide, and depth
    // grows by the projection's z scale per unit of distance from the light.
    float scale = min(abs(sv_Projection[0][0]), abs(sv_Projection[1][1]));
    float texel = 2.0 * abs(sv_Projection[2][2]) / (max(scale, 1e-30) * float(max(gShadowMapSize, 1)));
    float slope = abs(dFdx(z)) + abs(dFdy(z));
    gl_FragDepth = min(z + min(2.0 * slope, 16.0 * texel) + texel, 1.0);
}
#endif
