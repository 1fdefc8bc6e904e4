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
    vec2 texel = 1.0 / vec2(textureSize(gShadowMap, 0));
    float shadowed = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            shadowed += light.z > texture(gShadowMap, uv + vec2(x, y) * texel).r ? 1.0 : 0.0;
    shadowed /= 9.0;
    if (shadowed <= 0.0)
        discard;
    sv_Target0 = vec4(gColor, gIntensity * shadowed);
}
#endif
