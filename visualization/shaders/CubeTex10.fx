// The sky box: a cube around the eye showing a cube map. The scene's z axis is the cube map's
// y axis, so the look-up direction of a corner (x, y, z) is (x, z, -y); it is taken from the
// position, which is the whole direction (the vertex layout has two texture components only).
technique Main
pass P0 vertex=CubeVS fragment=CubePS
sampler g_CubeSampler g_CubeTex
glsl

uniform samplerCube g_CubeTex;

SV_VARYING vec3 vDirection;

#ifdef SV_VERTEX_SHADER
void CubeVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vDirection = vec3(sv_Position.x, sv_Position.z, -sv_Position.y);
}
#endif

#ifdef SV_FRAGMENT_SHADER
void CubePS() {
    sv_Target0 = vec4(texture(g_CubeTex, normalize(vDirection)).rgb, 1.0);
}
#endif
