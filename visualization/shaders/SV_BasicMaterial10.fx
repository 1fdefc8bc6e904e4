// The program's lit material: emissive + ambient * lights' ambient + diffuse * lights' diffuse
// (+ specular * lights' specular with SPECULAR), Blinn-Phong by the draw's lights. Variants by
// macro (see the list of the effect's key bits); the light-count macros only select the
// variant, every variant lights with the lights of its pass. LIGHTS_DIRECTIONAL_ONLY is chosen
// only when no pass can get another kind of light, and lights every light as directional;
// LIGHT_COUNT_BIT0 and LIGHT_COUNT_BIT1 then give the number of the draw's lights (1 to 3) when
// it is known, so that the light loop has a fixed length.
technique Main
pass P0 vertex=MaterialVS fragment=MaterialPS
sampler BaseTextureSampler BaseTexture
sampler EnvironmentTextureSampler EnvironmentTexture
sampler IBLSharpTextureSampler IBLSharpTexture
glsl
#ifdef LIGHTS_DIRECTIONAL_ONLY
#define SV_DIRECTIONAL_LIGHTS_ONLY
#if defined(LIGHT_COUNT_BIT0) && defined(LIGHT_COUNT_BIT1)
#define SV_LIGHT_COUNT 3
#elif defined(LIGHT_COUNT_BIT1)
#define SV_LIGHT_COUNT 2
#elif defined(LIGHT_COUNT_BIT0)
#define SV_LIGHT_COUNT 1
#endif
#endif
#include "VeskLighting.fxh"

uniform vec3 Emissive = vec3(0.0);
uniform vec3 Ambient = vec3(1.0);
uniform vec3 Diffuse = vec3(1.0);
uniform float Opacity = 1.0;
#ifdef SPECULAR
uniform vec3 Specular = vec3(1.0);
uniform float SpecularPower = 32.0;
#endif
#ifdef BASE_TEXTURE
uniform sampler2D BaseTexture;
uniform mat4 BaseTextureTransform = mat4(1.0);
uniform vec3 BaseTextureTint = vec3(1.0);
uniform bool BaseTextureAlphaFlag = false;
#endif
#ifdef REFLECTION
uniform sampler2D EnvironmentTexture;
uniform float ReflectionBlend = 0.0;
#endif
#ifdef USE_IBL
uniform sampler2D IBLSharpTexture;
#endif
#ifdef UV_CLIP
uniform mat4 UVClipTransform = mat4(1.0);
#endif
#ifdef INSTANCED
#include "SV_InstanceFade.fxh"
#endif

SV_VARYING vec3 vWorld;
SV_VARYING vec3 vNormal;
SV_VARYING vec2 vUV;
SV_VARYING vec2 vRawUV;
SV_VARYING vec4 vColor;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void MaterialVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
#ifdef DEPTH_PRIORITY
    gl_Position.z -= float(sv_DepthPriority) * 1e-5 * gl_Position.w;
#endif
    vWorld = world.xyz;
    vNormal = sv_WorldNormal();
    vRawUV = sv_TexCoord0;
#ifdef BASE_TEXTURE
    vUV = (BaseTextureTransform * vec4(sv_TexCoord0, 0.0, 1.0)).xy;
#else
    vUV = sv_TexCoord0;
#endif
    vColor = sv_Color;
    vId = sv_VertexObjectID();
}
#endif

#ifdef SV_FRAGMENT_SHADER
void MaterialPS() {
#ifdef CLIPPING
    sv_ClipOrDiscard(vWorld);
#endif
#ifdef UV_CLIP
    vec2 clipped = (UVClipTransform * vec4(vRawUV, 0.0, 1.0)).xy;
    if (clipped.x < 0.0 || clipped.x > 1.0 || clipped.y < 0.0 || clipped.y > 1.0)
        discard;
#endif
#ifdef INSTANCED
    InstanceFadeOrDiscard(vWorld);
#endif
    vec3 N = normalize(vNormal);
#ifdef TWO_SIDED_LIGHTING
    if (!gl_FrontFacing)
        N = -N;
#endif
    vec3 diffuse = Diffuse;
    float alpha = Opacity;
#ifdef DIFFUSE_VERTEX_COLORS
    diffuse = vColor.rgb;
    alpha = vColor.a;
#endif
#ifdef DIFFUSE_EXTRA_COLOR
    diffuse = sv_ExtraColor.rgb;
#endif
    alpha *= sv_ExtraColor.a;
#ifdef SPECULAR
    SvLighting light = sv_Lighting(vWorld, N, SpecularPower);
    vec3 specular = Specular * light.specular;
#else
    SvLighting light = sv_Lighting(vWorld, N, 1.0);
    vec3 specular = vec3(0.0);
#endif
    vec3 color;
#ifdef BASE_TEXTURE
    vec4 tex = texture(BaseTexture, vUV);
#ifdef BASE_TEXTURE_INVERT
    tex.rgb = vec3(1.0) - tex.rgb;
#endif
    tex.rgb *= BaseTextureTint;
#ifdef DECAL_TEXTURE_MODE
    color = Emissive + Ambient * light.ambient + diffuse * light.diffuse;
    color = mix(color, tex.rgb, tex.a) + specular;
#else
    color = Emissive + (Ambient * light.ambient + diffuse * light.diffuse) * tex.rgb + specular;
    if (BaseTextureAlphaFlag)
        alpha *= tex.a;
#endif
#else
    color = Emissive + Ambient * light.ambient + diffuse * light.diffuse + specular;
#endif
#ifdef REFLECTION
    vec3 V = sv_LocalViewer ? normalize(vWorld - sv_EyePosition) : normalize(sv_ViewDirection);
    vec3 R = reflect(V, N);
    vec2 envUV = vec2(0.5 + atan(R.x, R.z) / 6.2831853, 0.5 - asin(clamp(R.y, -1.0, 1.0)) / 3.1415927);
    color = mix(color, texture(EnvironmentTexture, envUV).rgb, ReflectionBlend);
#endif
    color *= sv_UnlitScale;
#ifdef ALPHA_TEST
    sv_AlphaTestOrDiscard(alpha);
#endif
#ifdef WEIGHTED_AVERAGE
    color *= alpha;
#endif
    sv_Target0 = vec4(color, alpha);
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
