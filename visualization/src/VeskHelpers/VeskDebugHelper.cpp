/*
 * Writes cameras, parameter sets, vectors, matrices and boxes as readable wide text for diagnosis.
 * The Print overloads without a stream forward to the ones with a stream and pass std::wcerr.
 * Those write an optional title, then either a marker for a null object or its contents, and the
 * parameter listing takes its type names from ParamType2String.
 */
#include "svvisual/VeskHelpers/VeskDebugHelper.h"

#include <iostream>
#include <vector>

namespace orv {

// The enum value is used directly as an index, so the names must stand in the numeric order of
// EType: value 5 gives floatParam. A new enumerator in the middle needs its name at the same
// place, or the later names shift.
std::wstring VeskDebugHelper::ParamType2String(Vesk::Devices::AParameter::EType type) {
    static const wchar_t* const names[] = {L"undefined",
                                           L"structParam",
                                           L"boolParam",
                                           L"intParam",
                                           L"longLongParam",
                                           L"floatParam",
                                           L"float2Param",
                                           L"float3Param",
                                           L"float4Param",
                                           L"matrixParam",
                                           L"colMatrixParam",
                                           L"colorParam",
                                           L"colorAlphaParam",
                                           L"texture1Param",
                                           L"texture2Param",
                                           L"texture3Param",
                                           L"textureCubeParam",
                                           L"samplerParam",
                                           L"objectParam",
                                           L"countedObjectParam",
                                           L"stringParam",
                                           L"enumParam",
                                           L"buttonParam",
                                           L"labelParam",
                                           L"box2Param",
                                           L"cameraParam",
                                           L"lightingParam",
                                           L"worldParam",
                                           L"stateSetterParam",
                                           L"effectInstanceParam",
                                           L"effectInstanceArrayParam",
                                           L"targetParam",
                                           L"stringArrayParam"};
    const int n = int(type);
    // The upper bound comes from the table itself and grows with it. With 33 names the values 0 to
    // 32 are valid; the rest, negative ones included, get the fallback text.
    if (n < 0 || n >= int(sizeof names / sizeof names[0]))
        return L"<Could not be detected>";
    return names[n];
}

void VeskDebugHelper::Print(const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                            bool brief, const std::wstring& title) {
    Print(std::wcerr, camera, brief, title);
}

void VeskDebugHelper::Print(const Vesk::Objects::AutoPtr<Vesk::Devices::AParameterSet>& set,
                            const std::wstring& title) {
    Print(std::wcerr, set, title);
}

void VeskDebugHelper::Print(std::wostream& out,
                            const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                            bool brief, const std::wstring& title) {
    // The title goes out before the null check, so that the null marker still appears under its
    // heading.
    if (!title.empty())
        out << title << L":\n";
    if (!camera) {
        out << L"<camera is NULL>\n";
        return;
    }
    out << L"\tPos:  " << camera->Position() << L"\n";
    out << L"\tDir:  " << camera->Direction() << L"\n";
    out << L"\tUp:   " << camera->Up() << L"\n";
    // The brief form stops after position, direction and up vector.
    if (!brief) {
        const Vesk::vec2<float> fov = camera->FieldOfView();
        out << L"\tFov:  (" << fov.x << L" , " << fov.y << L")\n";
        out << L"\tNear: " << camera->NearDistance() << L"\n";
        out << L"\tFar:  " << camera->FarDistance() << L"\n";
    }
}

void VeskDebugHelper::Print(std::wostream& out,
                            const Vesk::Objects::AutoPtr<Vesk::Devices::AParameterSet>& set,
                            const std::wstring& title) {
    if (!title.empty())
        out << title << L":\n";
    if (!set) {
        out << L"<parameterSet is NULL>\n";
        return;
    }
    // Holds plain pointers, so nothing is released when the vector goes away.
    std::vector<Vesk::Devices::AParameter*> params(set->Count());
    // An empty set skips the call, because data() of an empty vector may be null. The loop then
    // trusts the returned number, not the vector's size.
    const unsigned n = params.empty() ? 0 : set->ToArray(params.data(), set->Count());
    for (unsigned i = 0; i < n; ++i)
        out << i << L":\t" << params[i]->Name().Str() << L"\t"
            << ParamType2String(params[i]->Type()) << L"\n";
}

// The vector (1, 2, 3) appears as "(1 , 2 , 3)" with no line break. The operand types belong to
// Vesk but these operators to orv, so argument-dependent lookup does not find them and code
// outside orv needs a using declaration.
std::wostream& operator<<(std::wostream& out, const Vesk::vec3<float>& v) {
    return out << L"(" << v.x << L" , " << v.y << L" , " << v.z << L")";
}

std::wostream& operator<<(std::wostream& out, const Vesk::vec4<float>& v) {
    return out << L"(" << v.x << L" , " << v.y << L" , " << v.z << L" , " << v.w << L")";
}

// Each row goes through the vec4 operator. Breaks come before rows 1 to 3 only, so the caller ends
// the last line.
std::wostream& operator<<(std::wostream& out, const Vesk::mat4<float>& m) {
    for (int r = 0; r < 4; ++r) {
        if (r)
            out << L"\n";
        out << Vesk::vec4<float>(m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
    }
    return out;
}

std::wostream& operator<<(std::wostream& out, const Vesk::Objects::SBox3& b) {
    return out << b.Min() << L" , " << b.Max();
}

} // namespace orv
