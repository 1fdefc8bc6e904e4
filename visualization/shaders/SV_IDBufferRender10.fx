// Object identities for picking. Target 0 receives the local colour code of the object,
// target 1 its group colour. Both targets are 8-bit RGBA; each pixel is read back as one
// little-endian word, so the colours given as (R, G, B, A) of a value are written in the byte
// order B, G, R, A, and a code from the mesh is written with its lowest byte first.
// Variants: ORV_USE_PER_VERTEX_IDS (the vertex id field), ORV_USE_INSTANCING (the code of the
// instance), ORV_USE_ID_TEXTURE (a texture whose texels hold codes), none (gLocalIDColor).
technique Main
pass P0 vertex=IDBufferVS fragment=IDBufferPS
sampler gPointSampler gIDTexture
glsl
uniform vec4 gGroupIDColor;
uniform vec4 gLocalIDColor;
#ifdef ORV_USE_ID_TEXTURE
uniform sampler2D gIDTexture;
#endif

SV_FLAT_VARYING uint vCode;
SV_VARYING vec2 vTexCoord;
SV_VARYING vec3 vWorld;

#ifdef SV_VERTEX_SHADER
void IDBufferVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
    vTexCoord = sv_TexCoord0;
#if defined(ORV_USE_PER_VERTEX_IDS)
    vCode = sv_VertexHasObjectID ? sv_VertexID : 0u;
#elif defined(ORV_USE_INSTANCING)
    vCode = (sv_Instanced && sv_InstanceHasObjectID) ? sv_InstanceID : 0u;
#else
    vCode = 0u;
#endif
}
#endif

#ifdef SV_FRAGMENT_SHADER
void IDBufferPS() {
    sv_ClipOrDiscard(vWorld);
#if defined(ORV_USE_ID_TEXTURE)
    // The texel's bytes are the code's bytes: copied through unchanged.
    ivec2 size = textureSize(gIDTexture, 0);
    ivec2 texel = clamp(ivec2(floor(vTexCoord * vec2(size))), ivec2(0), size - ivec2(1));
    sv_Target0 = texelFetch(gIDTexture, texel, 0);
#elif defined(ORV_USE_PER_VERTEX_IDS) || defined(ORV_USE_INSTANCING)
    sv_Target0 = sv_PackObjectID(vCode);
#else
    sv_Target0 = gLocalIDColor.bgra;
#endif
    sv_Target1 = gGroupIDColor.bgra;
}
#endif
