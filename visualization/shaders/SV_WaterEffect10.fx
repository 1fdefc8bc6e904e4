// The program's animated water: two layers of the wave normal map drifting with gTimer tilt
// the surface normal, which mixes a deep water colour with the environment's reflection.
// With ORV_USE_WATER_MASK the surface is a terrain impostor: its picture shows where the mask
// is 0 and water where it is 1. ALPHA_TEST applies the draw context's alpha test.
technique Main
pass P0 vertex=WaterVS fragment=WaterPS
sampler gSampler gImpostorTexture
glsl

uniform sampler2D NormalTexture;
uniform sampler2D gEnvTexture;
uniform float gTimer = 0.0;
#ifdef ORV_USE_WATER_MASK
uniform sampler2D gImpostorTexture;
uniform sampler2D gWaterMask;
#endif

SV_VARYING vec3 vWorld;
SV_VARYING vec2 vUV;
SV_FLAT_VARYING uint vId;

#ifdef SV_VERTEX_SHADER
void WaterVS() {
    vec4 world = sv_WorldPosition();
    gl_Position = sv_ClipPosition(world);
    vWorld = world.xyz;
    vUV = sv_TexCoord0;
    vId = sv_VertexObjectID();
}
#endif

#ifdef SV_FRAGMENT_SHADER
vec3 WaterColor() {
    vec2 p = vWorld.xy * 0.02;
    vec3 n1 = texture(NormalTexture, p + vec2(0.013, 0.007) * gTimer).xyz * 2.0 - 1.0;
    vec3 n2 = texture(NormalTexture, p * 1.7 - vec2(0.005, 0.011) * gTimer).xyz * 2.0 - 1.0;
    vec3 N = normalize(vec3(n1.xy + n2.xy, n1.z * n2.z));
    vec3 V = normalize(vWorld - sv_EyePosition);
    vec3 R = reflect(V, N);
    vec2 envUV = vec2(0.5 + atan(R.x, R.y) / 6.2831853, 0.5 - asin(clamp(R.z, -1.0, 1.0)) / 3.1415927);
    float fresnel = 0.2 + 0.6 * pow(1.0 - abs(dot(V, N)), 3.0);
    return mix(vec3(0.05, 0.2, 0.3), texture(gEnvTexture, envUV).rgb, fresnel);
}

void WaterPS() {
    sv_ClipOrDiscard(vWorld);
    vec4 c = vec4(WaterColor(), 0.9);
#ifdef ORV_USE_WATER_MASK
    vec4 picture = texture(gImpostorTexture, vUV);
    float water = texture(gWaterMask, vUV).r;
    c = vec4(mix(picture.rgb, c.rgb, water), picture.a);
#endif
#ifdef ALPHA_TEST
    sv_AlphaTestOrDiscard(c.a);
#endif
    sv_Target0 = c;
    sv_Target1 = sv_PackObjectID(vId);
}
#endif
