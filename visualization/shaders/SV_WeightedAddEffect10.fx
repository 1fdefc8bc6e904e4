// Weighted add: up to three textures (TEXTURE_COUNT of them) on texture-coordinate set 0,
// added with the weights in the red, green and blue of the vertex colour; without textures
// the vertex colour itself.
technique Main
pass P0 vertex=WeightedVS fragment=WeightedPS
glsl

#ifndef TEXTURE_COUNT
#define TEXTURE_COUNT 0
#endif
#if TEXTURE_COUNT > 0
uniform sampler2D gTexture0;
#endif
#if TEXTURE_COUNT > 1
uniform sampler2D gTexture1;
#endif
#if TEXTURE_COUNT > 2
uniform sampler2D gTexture2;
#endif

SV_VARYING vec3 vWorld;
SV_VARYING vec2 vUV;
SV_VARYING vec4 vColor;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void WeightedVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
    vUV = sv_TexCoord0;
    vColor = sv_VertexHasColor ? sv_Color : vec4(1.0);
    vId = sv_VertexObjectID();
}
#endif

#ifdef SV_FRAGMENT_SHADER
void WeightedPS() {
    sv_ClipOrDiscard(vWorld);
    vec4 c = vColor;
#if TEXTURE_COUNT > 0
    c = texture(gTexture0, vUV) * vColor.r;
#endif
#if TEXTURE_COUNT > 1
    c += texture(gTexture1, vUV) * vColor.g;
#endif
#if TEXTURE_COUNT > 2
    c += texture(gTexture2, vUV) * vColor.b;
#endif
    sv_AlphaTestOrDiscard(c.a);
    sv_Target0 = c;
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
