// Prelude of every effect: the layer's inputs, outputs, built-in uniforms and
// helpers. Built-in names begin with "sv_"; the device fills the uniforms at
// each draw from the draw context. Matrices are row-vector matrices uploaded
// as stored, so "M * v" here is "v * M" on the application's side.

uniform mat4 sv_World;
uniform mat4 sv_View;
uniform mat4 sv_Projection;
uniform vec3 sv_EyePosition;
uniform vec3 sv_ViewDirection;
uniform bool sv_Instanced;
uniform bool sv_InstanceHasObjectID;
uniform bool sv_VertexHasColor;
uniform bool sv_VertexHasNormal;
uniform bool sv_VertexHasObjectID;
uniform bool sv_AlphaTest;
uniform int sv_AlphaFunc; // 1 never ... 8 always (the device's comparison codes)
uniform float sv_AlphaRef;
uniform vec4 sv_ExtraColor;
uniform float sv_UnlitScale;
uniform int sv_DepthPriority;
uniform bool sv_LocalViewer;
uniform uint sv_ObjectID;
uniform vec4 sv_ContextColor;
uniform bool sv_HasContextTexture;
uniform sampler2D sv_ContextTexture;
uniform int sv_ClipPlaneCount;
uniform vec4 sv_ClipPlanes[6];
uniform vec2 sv_TargetSize;

#ifndef SV_MAX_LIGHTS
#ifdef EXTRA_LIGHTS
#define SV_MAX_LIGHTS 32
#else
#define SV_MAX_LIGHTS 8
#endif
#endif
// Lights: type 1 point, 2 spot, 3 directional; colours diffuse, specular,
// ambient; attenuation (a0, a1, a2); spot (cos inner, cos outer, falloff).
uniform int sv_LightCount;
uniform int sv_LightType[SV_MAX_LIGHTS];
uniform vec3 sv_LightPosition[SV_MAX_LIGHTS];
uniform vec3 sv_LightDirection[SV_MAX_LIGHTS];
uniform vec3 sv_LightDiffuse[SV_MAX_LIGHTS];
uniform vec3 sv_LightSpecular[SV_MAX_LIGHTS];
uniform vec3 sv_LightAmbient[SV_MAX_LIGHTS];
uniform vec3 sv_LightAttenuation[SV_MAX_LIGHTS];
uniform float sv_LightRange[SV_MAX_LIGHTS];
uniform vec3 sv_LightSpot[SV_MAX_LIGHTS];

#ifdef SV_VERTEX_SHADER
#define SV_VARYING out
#define SV_FLAT_VARYING flat out

layout(location = 0) in vec3 sv_Position;
layout(location = 1) in vec3 sv_Normal;
layout(location = 2) in vec4 sv_Color;
layout(location = 3) in vec2 sv_TexCoord0;
layout(location = 4) in vec2 sv_TexCoord1;
layout(location = 5) in vec2 sv_TexCoord2;
layout(location = 6) in vec2 sv_TexCoord3;
layout(location = 7) in vec3 sv_Tangent;
layout(location = 8) in vec3 sv_Bitangent;
layout(location = 9) in uint sv_VertexID;
// The instance's placement, a row-vector matrix that the instance stream holds transposed:
// each field is one column of it (the form Direct3D callers hand their shaders).
layout(location = 10) in vec4 sv_InstanceRow0;
layout(location = 11) in vec4 sv_InstanceRow1;
layout(location = 12) in vec4 sv_InstanceRow2;
layout(location = 13) in vec4 sv_InstanceRow3;
layout(location = 14) in uint sv_InstanceID;

// Object space to world space, the instance's placement first.
mat4 sv_ObjectToWorld() {
    if (sv_Instanced)
        return sv_World *
               transpose(mat4(sv_InstanceRow0, sv_InstanceRow1, sv_InstanceRow2, sv_InstanceRow3));
    return sv_World;
}

vec4 sv_WorldPosition() {
    return sv_ObjectToWorld() * vec4(sv_Position, 1.0);
}

vec3 sv_WorldNormal() {
    return normalize(mat3(sv_ObjectToWorld()) * sv_Normal);
}

vec4 sv_ClipPosition(vec4 world) {
    return sv_Projection * (sv_View * world);
}

// The object code of the vertex: the instance's, the vertex's, else the
// draw context's.
uint sv_VertexObjectID() {
    if (sv_Instanced && sv_InstanceHasObjectID)
        return sv_InstanceID;
    return sv_VertexHasObjectID ? sv_VertexID : sv_ObjectID;
}
#endif

#ifdef SV_FRAGMENT_SHADER
#define SV_VARYING in
#define SV_FLAT_VARYING flat in

layout(location = 0) out vec4 sv_Target0;
layout(location = 1) out vec4 sv_Target1;

bool sv_AlphaPasses(float a) {
    switch (sv_AlphaFunc) {
    case 1: return false;
    case 2: return a < sv_AlphaRef;
    case 3: return a == sv_AlphaRef;
    case 4: return a <= sv_AlphaRef;
    case 5: return a > sv_AlphaRef;
    case 6: return a != sv_AlphaRef;
    case 7: return a >= sv_AlphaRef;
    default: return true;
    }
}

// Drops the pixel when the draw context's alpha test rejects it.
void sv_AlphaTestOrDiscard(float a) {
    if (sv_AlphaTest && !sv_AlphaPasses(a))
        discard;
}

// Drops the pixel behind an enabled clipping plane of the draw context.
void sv_ClipOrDiscard(vec3 world) {
    for (int i = 0; i < sv_ClipPlaneCount && i < 6; ++i)
        if (dot(sv_ClipPlanes[i].xyz, world) + sv_ClipPlanes[i].w < 0.0)
            discard;
}

// An object code as the colour whose bytes, lowest first, are the code: an
// RGBA8 target read back as one 32-bit word gives the code.
vec4 sv_PackObjectID(uint id) {
    return vec4(float(id & 0xFFu), float((id >> 8) & 0xFFu), float((id >> 16) & 0xFFu),
                float(id >> 24)) / 255.0;
}
#endif
