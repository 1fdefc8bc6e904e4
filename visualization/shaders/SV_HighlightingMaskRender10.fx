// The highlighting mask: every object drawn in its highlighting colour. Objects of tiles look
// their colour up in the tile's highlighting table, an s x s texture with one texel per local
// id (the texel named by the object's colour code); each texel holds the colour as the word
// A<<24 | R<<16 | G<<8 | B stored little-endian, so an 8-bit RGBA table samples as (B, G, R, A).
// Variants as for the id buffer: ORV_USE_PER_VERTEX_IDS, ORV_USE_INSTANCING,
// ORV_USE_ID_TEXTURE give the code; without a variant the colour is gHighlightingValue.
technique Main
pass P0 vertex=HighlightingVS fragment=HighlightingPS
sampler gPointSampler gIDTexture
glsl
uniform vec4 gHighlightingValue;
#if defined(ORV_USE_PER_VERTEX_IDS) || defined(ORV_USE_INSTANCING) || defined(ORV_USE_ID_TEXTURE)
#define ORV_USE_TABLE
uniform sampler2D gHighlightingValueTable;
uniform float gHighlightingValueTableSize;
#endif
#ifdef ORV_USE_ID_TEXTURE
uniform sampler2D gIDTexture;
#endif

SV_FLAT_VARYING uint vCode;
SV_VARYING vec2 vTexCoord;
SV_VARYING vec3 vWorld;

#ifdef SV_VERTEX_SHADER
void HighlightingVS() {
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
void HighlightingPS() {
    sv_ClipOrDiscard(vWorld);
#ifdef ORV_USE_TABLE
    uint code = vCode;
#ifdef ORV_USE_ID_TEXTURE
    ivec2 size = textureSize(gIDTexture, 0);
    ivec2 texel = clamp(ivec2(floor(vTexCoord * vec2(size))), ivec2(0), size - ivec2(1));
    uvec4 b = uvec4(round(texelFetch(gIDTexture, texel, 0) * 255.0));
    code = b.x | (b.y << 8) | (b.z << 16) | (b.w << 24);
#endif
    // Code bytes from the lowest: y low, x high, x low, y high.
    uint x = (((code >> 8) & 0xFFu) << 8) | ((code >> 16) & 0xFFu);
    uint y = ((code >> 24) << 8) | (code & 0xFFu);
    uint side = uint(gHighlightingValueTableSize);
    vec4 c = vec4(0.0);
    if (x < side && y < side)
        c = texelFetch(gHighlightingValueTable, ivec2(x, y), 0).bgra;
    sv_Target0 = c;
#else
    sv_Target0 = gHighlightingValue;
#endif
}
#endif
