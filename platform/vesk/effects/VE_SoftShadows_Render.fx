// Lays a light's shadow map over a finished frame: each pixel's depth is
// taken back to the world through the view camera, then into the light's
// map; where the map holds something nearer to the light, the pixel is
// blended towards gColor by gIntensity. A 3 x 3 comparison softens the edge.
technique Main
pass P0 vertex=ApplyVS fragment=ApplyPS
sampler gShadowSamp gShadowMap
sampler gDepthSamp gSceneDepth
glsl

uniform sampler2D gShadowMap;
uniform sampler2D gSceneDepth;
uniform mat4 gViewProjection = mat4(1.0);
uniform mat4 gLightViewProjection = mat4(1.0);
uniform float gIntensity = 0.6;
uniform vec3 gColor = vec3(0.0);

SV_VARYING vec2 vUV;
SV_FLAT_VARYING mat4 vClipToLight;

#ifdef SV_VERTEX_SHADER
void ApplyVS() {
    gl_Position = sv_ClipPosition(sv_WorldPosition());
    vUV = sv_TexCoord0;
    vClipToLight = gLightViewProjection * inverse(gViewProjection);
}
#endif

#ifdef SV_FRAGMENT_SHADER
void ApplyPS() {
    float depth = texture(gSceneDepth, vUV).r;
    if (depth >= 1.0)
        discard; // nothing was drawn here
    vec4 clip = vec4(vUV.x * 2.0 - 1.0, 1.0 - vUV.y * 2.0, depth, 1.0);
    vec4 light = vClipToLight * clip;
    light /= light.w;
    vec2 uv = vec2(light.x * 0.5 + 0.5, 0.5 - light.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || light.z > 1.0)
        discard; // outside what the light sees
    // The 3 x 3 texels around the one nearest sampling picks at uv, clamped at the edges, in
    // four gathers of 2 x 2 (fewer fetches than nine single ones on a software rasteriser). A
    // gather at the corner of texel (i, j) returns (i-1, j), (i, j), (i, j-1), (i-1, j-1); the
    // gathers moved by two texels add the column i+1 and the row j+1.
    vec2 size = vec2(textureSize(gShadowMap, 0));
    vec2 corner = floor(uv * size) / size;
    vec4 z = vec4(light.z);
    vec4 a = vec4(greaterThan(z, textureGatherOffset(gShadowMap, corner, ivec2(0, 0))));
    vec4 b = vec4(greaterThan(z, textureGatherOffset(gShadowMap, corner, ivec2(2, 0))));
    vec4 c = vec4(greaterThan(z, textureGatherOffset(gShadowMap, corner, ivec2(0, 2))));
    vec4 d = vec4(greaterThan(z, textureGatherOffset(gShadowMap, corner, ivec2(2, 2))));
    float shadowed = a.x + a.y + a.z + a.w + b.x + b.w + c.z + c.w + d.w;
    shadowed /= 9.0;
    if (shadowed <= 0.0)
        discard;
    sv_Target0 = vec4(gColor, gIntensity * shadowed);
}
#endif
