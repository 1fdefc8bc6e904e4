// The stock lit material: emissive + ambient * lights' ambient + diffuse *
// lights' diffuse + specular * lights' specular (VeskLighting.fxh), with an
// optional base texture that modulates the diffuse colour or, in decal mode,
// is laid over the lit colour by its alpha.
technique Main
pass P0 vertex=MaterialVS fragment=MaterialPS
sampler BaseTextureSampler BaseTexture
glsl
#include "VeskLighting.fxh"

uniform vec3 Emissive = vec3(0.0);
uniform vec3 Ambient = vec3(1.0);
uniform vec3 Diffuse = vec3(1.0);
uniform vec3 Specular = vec3(1.0);
uniform float SpecularPower = 32.0;
uniform float Opacity = 1.0;
#ifdef BASE_TEXTURE
uniform sampler2D BaseTexture;
uniform mat4 BaseTextureTransform = mat4(1.0);
uniform vec3 BaseTextureTint = vec3(1.0);
uniform bool BaseTextureAlphaFlag = false;
#endif

SV_VARYING vec3 vWorld;
SV_VARYING vec3 vNormal;
SV_VARYING vec2 vUV;
SV_VARYING vec4 vColor;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void MaterialVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
    vNormal = sv_WorldNormal();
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
    sv_ClipOrDiscard(vWorld);
    vec3 N = normalize(vNormal);
#ifdef TWO_SIDED_LIGHTING
    if (!gl_FrontFacing)
        N = -N;
#endif
    vec3 diffuse = Diffuse;
    float alpha = Opacity;
#ifdef DIFFUSE_VERTEX_COLORS
    diffuse = vColor.rgb;
    alpha *= vColor.a;
#endif
    SvLighting light = sv_Lighting(vWorld, N, SpecularPower);
    vec3 color;
#ifdef BASE_TEXTURE
    vec4 tex = texture(BaseTexture, vUV);
    tex.rgb *= BaseTextureTint;
#ifdef DECAL_TEXTURE_MODE
    color = Emissive + Ambient * light.ambient + diffuse * light.diffuse;
    color = mix(color, tex.rgb, tex.a) + Specular * light.specular;
#else
    color = Emissive + Ambient * light.ambient + diffuse * tex.rgb * light.diffuse +
            Specular * light.specular;
    if (BaseTextureAlphaFlag)
        alpha *= tex.a;
#endif
#else
    color = Emissive + Ambient * light.ambient + diffuse * light.diffuse +
            Specular * light.specular;
#endif
    sv_AlphaTestOrDiscard(alpha);
    sv_Target0 = vec4(color, alpha);
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
