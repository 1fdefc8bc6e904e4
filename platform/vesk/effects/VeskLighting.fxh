// Blinn-Phong lighting by the draw's lights (see VeskPrelude.fxh for their
// uniforms). For a surface point P with unit normal N and specular power s,
// each light l with direction L to it, attenuation a and spot factor k adds
//   ambient  += a k ambient_l
//   diffuse  += a k max(N.L, 0) diffuse_l
//   specular += a k max(N.H, 0)^s specular_l   (only where N.L > 0)
// with H the half vector of L and the direction V to the eye (to the eye
// point with a local viewer, else against the viewing direction).
// An effect whose draws only ever get directional lights defines
// SV_DIRECTIONAL_LIGHTS_ONLY before including this file: a software rasteriser
// runs both sides of every branch, so the point and spot code would cost every
// fragment and light even where no such light exists. An effect that knows how
// many lights its draws get defines SV_LIGHT_COUNT to that number (at most
// SV_MAX_LIGHTS): the loop gets a fixed length, which the compiler unrolls,
// where a loop over the uniform count runs masked and reads every light's
// values lane by lane on a software rasteriser.

struct SvLighting {
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
};

SvLighting sv_Lighting(vec3 P, vec3 N, float power) {
    SvLighting r;
    r.ambient = vec3(0.0);
    r.diffuse = vec3(0.0);
    r.specular = vec3(0.0);
    vec3 V = sv_LocalViewer ? normalize(sv_EyePosition - P) : -normalize(sv_ViewDirection);
#ifdef SV_LIGHT_COUNT
    for (int i = 0; i < SV_LIGHT_COUNT; ++i) {
#else
    for (int i = 0; i < sv_LightCount && i < SV_MAX_LIGHTS; ++i) {
#endif
        vec3 L;
        float att = 1.0;
#ifdef SV_DIRECTIONAL_LIGHTS_ONLY
        L = -normalize(sv_LightDirection[i]);
#else
        if (sv_LightType[i] == 3) {
            L = -normalize(sv_LightDirection[i]);
        } else {
            vec3 toLight = sv_LightPosition[i] - P;
            float d = length(toLight);
            if (d > sv_LightRange[i])
                continue;
            L = d > 0.0 ? toLight / d : N;
            vec3 a = sv_LightAttenuation[i];
            att = 1.0 / max(a.x + a.y * d + a.z * d * d, 1e-6);
            if (sv_LightType[i] == 2) {
                float c = dot(-L, normalize(sv_LightDirection[i]));
                vec3 spot = sv_LightSpot[i];
                if (c <= spot.y)
                    att = 0.0;
                else if (c < spot.x)
                    att *= pow((c - spot.y) / (spot.x - spot.y), spot.z);
            }
        }
#endif
        float nl = dot(N, L);
        r.ambient += att * sv_LightAmbient[i];
        if (nl > 0.0) {
            r.diffuse += att * nl * sv_LightDiffuse[i];
            vec3 H = normalize(L + V);
            r.specular += att * pow(max(dot(N, H), 0.0), power) * sv_LightSpecular[i];
        }
    }
    return r;
}
