// The height of the visible surface: every covered pixel of a one-float target receives the
// world z of the surface point drawn there (the terrain builder clears with the lowest z of
// the box it photographs from above).
technique Main
pass P0 vertex=DepthWriteVS fragment=DepthWritePS
glsl
SV_VARYING vec3 vWorld;

#ifdef SV_VERTEX_SHADER
void DepthWriteVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
}
#endif

#ifdef SV_FRAGMENT_SHADER
void DepthWritePS() {
    sv_ClipOrDiscard(vWorld);
    sv_Target0 = vec4(vWorld.z, vWorld.z, vWorld.z, vWorld.z);
}
#endif
