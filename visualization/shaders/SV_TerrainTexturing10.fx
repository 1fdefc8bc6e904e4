// Terrain texturing: up to eight texture layers (TEXTURE_COUNT of them) on texture-coordinate
// set 0, each laid over the ones before it by its alpha, lit by the draw's lights with the
// terrain's diffuse and ambient colour.
technique Main
pass P0 vertex=TerrainVS fragment=TerrainPS
sampler gTexSampler0 gTexture0
sampler gTexSampler1 gTexture1
sampler gTexSampler2 gTexture2
sampler gTexSampler3 gTexture3
sampler gTexSampler4 gTexture4
sampler gTexSampler5 gTexture5
sampler gTexSampler6 gTexture6
sampler gTexSampler7 gTexture7
glsl
#include "VeskLighting.fxh"

#ifndef TEXTURE_COUNT
#define TEXTURE_COUNT 0
#endif

uniform vec3 gDiffuseColor = vec3(1.0);
uniform vec3 gAmbientColor = vec3(1.0);
#if TEXTURE_COUNT > 0
uniform sampler2D gTexture0;
#endif
#if TEXTURE_COUNT > 1
uniform sampler2D gTexture1;
#endif
#if TEXTURE_COUNT > 2
uniform sampler2D gTexture2;
#endif
#if TEXTURE_COUNT > 3
uniform sampler2D gTexture3;
#endif
#if TEXTURE_COUNT > 4
uniform sampler2D gTexture4;
#endif
#if TEXTURE_COUNT > 5
uniform sampler2D gTexture5;
#endif
#if TEXTURE_COUNT > 6
uniform sampler2D gTexture6;
#endif
#if TEXTURE_COUNT > 7
uniform sampler2D gTexture7;
#endif

SV_VARYING vec3 vWorld;
SV_VARYING vec3 vNormal;
SV_VARYING vec2 vUV;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void TerrainVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
    vNormal = sv_WorldNormal();
    vUV = sv_TexCoord0;
    vId = sv_VertexObjectID();
}
#endif

#ifdef SV_FRAGMENT_SHADER
vec3 Layer(vec3 below, vec4 layer) {
    return mix(below, layer.rgb, layer.a);
}

void TerrainPS() {
    sv_ClipOrDiscard(vWorld);
    vec3 albedo = vec3(1.0);
#if TEXTURE_COUNT > 0
    albedo = texture(gTexture0, vUV).rgb;
#endif
#if TEXTURE_COUNT > 1
    albedo = Layer(albedo, texture(gTexture1, vUV));
#endif
#if TEXTURE_COUNT > 2
    albedo = Layer(albedo, texture(gTexture2, vUV));
#endif
#if TEXTURE_COUNT > 3
    albedo = Layer(albedo, texture(gTexture3, vUV));
#endif
#if TEXTURE_COUNT > 4
    albedo = Layer(albedo, texture(gTexture4, vUV));
#endif
#if TEXTURE_COUNT > 5
    albedo = Layer(albedo, texture(gTexture5, vUV));
#endif
#if TEXTURE_COUNT > 6
    albedo = Layer(albedo, texture(gTexture6, vUV));
#endif
#if TEXTURE_COUNT > 7
    albedo = Layer(albedo, texture(gTexture7, vUV));
#endif
    SvLighting light = sv_Lighting(vWorld, normalize(vNormal), 1.0);
    vec3 color = (gAmbientColor * light.ambient + gDiffuseColor * light.diffuse) * albedo;
    sv_AlphaTestOrDiscard(1.0);
    sv_Target0 = vec4(color, 1.0);
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
