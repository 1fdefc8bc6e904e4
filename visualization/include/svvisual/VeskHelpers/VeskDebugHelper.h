/*
 * Declares text output for cameras, parameter sets, vectors, matrices and boxes, all as wide
 * characters. Overload resolution picks the camera or parameter-set dump from the pointer type
 * passed, and only the camera dumps take a brief flag.
 */
#pragma once

#include <ostream>
#include <string>

#include "Vesk/Camera.h"
#include "Vesk/Parameters.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Readable dumps of graphics-system objects on the wide standard error stream.
class SVVISUAL_EXPORT VeskDebugHelper {
public:
    VeskDebugHelper() = delete;
    static std::wstring ParamType2String(Vesk::Devices::AParameter::EType type);
    static void Print(const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                      bool brief, const std::wstring& title);
    static void Print(const Vesk::Objects::AutoPtr<Vesk::Devices::AParameterSet>& set,
                      const std::wstring& title);
    // The same to any wide stream.
    static void Print(std::wostream& out,
                      const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                      bool brief, const std::wstring& title);
    static void Print(std::wostream& out,
                      const Vesk::Objects::AutoPtr<Vesk::Devices::AParameterSet>& set,
                      const std::wstring& title);
};

// These operators live in orv while their operands belong to Vesk and std, so argument-dependent
// lookup does not find them. Code outside orv needs a using-declaration, and an operator<<
// declared in a nested namespace hides them there.
SVVISUAL_EXPORT std::wostream& operator<<(std::wostream& out, const Vesk::vec3<float>& v);
SVVISUAL_EXPORT std::wostream& operator<<(std::wostream& out, const Vesk::vec4<float>& v);
SVVISUAL_EXPORT std::wostream& operator<<(std::wostream& out, const Vesk::mat4<float>& m);
SVVISUAL_EXPORT std::wostream& operator<<(std::wostream& out, const Vesk::Objects::SBox3& b);

} // namespace orv
