#pragma once

#include <string>

namespace orv {
namespace sample {

// The street lamp that the sample's lamps place: a pole with an arm and a lit head, in metres
// with the foot of the pole at the origin, written as a tile-cache model (.sff) that the
// renderer draws once per lamp. False with a message when the file cannot be written.
bool WriteStreetLampModel(const std::wstring& path, std::wstring& error);

// The name the sample's lamps give their model, resolved beside the model file.
inline const wchar_t* StreetLampModelName() {
    return L"StreetLamp.sff";
}

} // namespace sample
} // namespace orv
