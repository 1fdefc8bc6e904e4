// One colour at an opacity, optionally times a texture (whose alpha counts
// when the alpha flag is on).
technique Main
pass P0 vertex=SolidVS fragment=SolidPS
sampler TextureSampler Texture
glsl

uniform vec3 Color = vec3(1.0);
uniform float Opacity = 1.0;
#ifdef TEXTURE
uniform sampler2D Texture;
uniform mat4 TextureTransform = mat4(1.0);
uniform bool TextureAlphaFlag = false;
#endif

SV_VARYING vec2 vUV;
SV_VARYING vec3 vWorld;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void SolidVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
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
    vec4 c = vec4(Color, Opacity);
#ifdef TEXTURE
    vec4 t = texture(Texture, vUV);
    c.rgb *= t.rgb;
    if (TextureAlphaFlag)
        c.a *= t.a;
#endif
    sv_AlphaTestOrDiscard(c.a);
    sv_Target0 = c;
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
