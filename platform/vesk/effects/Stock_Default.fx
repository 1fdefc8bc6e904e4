// Geometry drawn without an effect: vertex colour times the draw context's
// colour and texture; the object code goes to target 1.
technique Main
pass P0 vertex=DefaultVS fragment=DefaultPS
glsl

SV_VARYING vec4 vColor;
SV_VARYING vec2 vUV;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void DefaultVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vColor = sv_Color;
    vUV = sv_TexCoord0;
    vId = sv_VertexObjectID();
}
#endif

#ifdef SV_FRAGMENT_SHADER
void DefaultPS() {
    vec4 c = vColor * sv_ContextColor;
    if (sv_HasContextTexture)
        c *= texture(sv_ContextTexture, vUV);
    sv_AlphaTestOrDiscard(c.a);
    sv_Target0 = c;
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
