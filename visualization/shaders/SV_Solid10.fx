// The program's unlit surface: one colour at an opacity, optionally times a texture (or, in
// decal mode, the texture laid over the colour by its alpha). Variants by macro:
//   TEXTURE             the texture group is used
//   DRAW_ORDER_Z        depth follows the draw context's depth priority (later draws win ties)
//   OUTPUT_DEPTH        the second target receives the linear depth instead of the object code
//   WEIGHTED_AVERAGE    colour premultiplied by alpha (order-independent accumulation)
//   DEPTH_PEELING_INIT, DEPTH_PEELING_PEEL   drawn as the plain variant here
//   ALPHA_TEST          the draw context's alpha test
//   INSTANCED           placement from the instance stream; instances thin out towards
//                       InstanceFadeEnd
technique Main
pass P0 vertex=SolidVS fragment=SolidPS
sampler TextureSampler Texture
glsl

uniform vec3 Color = vec3(1.0);
uniform float Opacity = 1.0;
#ifdef TEXTURE
uniform sampler2D Texture;
uniform mat4 TextureTransform = mat4(1.0);
uniform bool TextureFlag = false;
uniform bool TextureAlphaFlag = false;
uniform bool TextureDecalFlag = false;
#endif
#ifdef INSTANCED
#include "SV_InstanceFade.fxh"
#endif

SV_VARYING vec2 vUV;
SV_VARYING vec3 vWorld;
SV_VARYING float vViewDepth;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void SolidVS() {
    vec4 world = sv_WorldPosition();
    vec4 view = sv_View * world;
    gl_Position = sv_Projection * view;
#ifdef DRAW_ORDER_Z
    gl_Position.z -= float(sv_DepthPriority) * 1e-5 * gl_Position.w;
#endif
    vWorld = world.xyz;
    vViewDepth = view.z;
#ifdef TEXTURE
    vUV = (TextureTransform * vec4(sv_TexCoord0, 0.0, 1.0)).xy;
#else
    vUV = vec2(0.0);
#endif
    vId = sv_VertexObjectID();
}
#endif

#ifdef SV_FRAGMENT_SHADER
void SolidPS() {
    sv_ClipOrDiscard(vWorld);
#ifdef INSTANCED
    InstanceFadeOrDiscard(vWorld);
#endif
    vec4 c = vec4(Color, Opacity);
#ifdef TEXTURE
    if (TextureFlag) {
        vec4 t = texture(Texture, vUV);
        if (TextureDecalFlag) {
            c.rgb = mix(c.rgb, t.rgb, t.a);
        } else {
            c.rgb *= t.rgb;
            if (TextureAlphaFlag)
                c.a *= t.a;
        }
    }
#endif
#ifdef ALPHA_TEST
    sv_AlphaTestOrDiscard(c.a);
#endif
#ifdef WEIGHTED_AVERAGE
    c.rgb *= c.a;
#endif
    sv_Target0 = c;
#ifdef OUTPUT_DEPTH
    sv_Target1 = vec4(vViewDepth, 0.0, 0.0, 1.0);
#else
    sv_Target1 = sv_PackObjectID(vId);
#endif
}
#endif
