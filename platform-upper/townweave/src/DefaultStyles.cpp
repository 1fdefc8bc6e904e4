/*
 * Supplies the fallback look of generated objects: colours, sizes and sometimes a model for a
 * class type, and for buildings a wall colour, roof colour and facade file name picked by a word
 * from the data. The functions only read constants, so they share no changing state and need no
 * order of calls. Wall colours and facade names are looked up in the same table, so a usage known
 * to one is known to the other.
 */
#include "townweave/DefaultStyles.h"

#include <cwctype>

#include "svdata/ClassType.h"
#include "svmeshbase/BuiltInStyles.h"

namespace Townweave {

namespace {

// Folds case one wchar_t at a time by the rules of the current C locale, so "Office" in the data
// finds "office" in the tables.
std::wstring Lower(const std::wstring& text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

struct Named {
    const wchar_t* name;
    orv::Color4B color;
};

// Names must be lower case, because they are compared with a lowered word. Each one also becomes
// part of a facade file name, so renaming an entry changes the file asked for.
const Named kWalls[] = {
    {L"residential", orv::Color4B(226, 214, 190, 255)},
    {L"commercial", orv::Color4B(200, 208, 214, 255)},
    {L"office", orv::Color4B(176, 184, 192, 255)},
    {L"public", orv::Color4B(214, 196, 160, 255)},
};

const Named kRoofs[] = {
    {L"tiles", orv::Color4B(170, 74, 52, 255)},
    {L"slate", orv::Color4B(78, 84, 92, 255)},
    {L"metal", orv::Color4B(140, 150, 160, 255)},
    {L"gravel", orv::Color4B(168, 164, 156, 255)},
};

const orv::Color4B kBuildingWall(210, 204, 192, 255);
const orv::Color4B kBuildingRoof(120, 110, 100, 255);

} // namespace

// Starts from neutral grey and lets the case of the class type override it. What a case does not
// set keeps the default of ClassStyle, and an unknown type keeps the grey.
DefaultStyles::ClassStyle DefaultStyles::ForClass(int classType) {
    ClassStyle s;
    s.color = orv::Color4B(160, 160, 160, 255);
    s.secondaryColor = s.color;
    switch (classType) {
    case orv::ClassType_TerrainTexture:
    case orv::ClassType_TerrainSurface:
        s.color = s.secondaryColor = TerrainColor();
        break;
    case orv::ClassType_Markups:
        s.color = s.secondaryColor = orv::Color4B(255, 128, 0, 255);
        s.width = 0.5;
        break;
    case orv::ClassType_WaterCover:
        s.color = s.secondaryColor = orv::Color4B(72, 110, 150, 255);
        // Water given as lines: a stream this wide.
        s.width = 4.0;
        break;
    case orv::ClassType_Coverage:
        s.color = s.secondaryColor = orv::Color4B(150, 170, 110, 255);
        break;
    case orv::ClassType_Trees:
        s.color = s.secondaryColor = orv::Color4B(70, 120, 60, 255);
        s.height = 8.0;
        s.model = orv::BuiltInStyles::InstanceModelID();
        break;
    case orv::ClassType_CityFurniture:
        s.color = s.secondaryColor = orv::Color4B(90, 90, 90, 255);
        s.height = 2.5;
        s.model = orv::BuiltInStyles::InstanceModelID();
        break;
    case orv::ClassType_Transportation:
        s.color = s.secondaryColor = orv::Color4B(96, 96, 100, 255);
        s.width = 6.0;
        break;
    case orv::ClassType_Rails:
        s.color = s.secondaryColor = orv::Color4B(110, 100, 90, 255);
        s.width = 3.0;
        break;
    case orv::ClassType_Barriers:
        s.color = s.secondaryColor = orv::Color4B(150, 140, 130, 255);
        s.width = 0.3;
        s.height = 1.5;
        break;
    // The one case whose two colours differ: walls take the first, roofs the second. Both are also
    // the fallbacks of WallColor and RoofColor.
    case orv::ClassType_Buildings:
        s.color = kBuildingWall;
        s.secondaryColor = kBuildingRoof;
        s.height = 10.0;
        break;
    case orv::ClassType_Pipes:
        s.color = s.secondaryColor = orv::Color4B(60, 90, 140, 255);
        s.width = 0.3;
        break;
    case orv::ClassType_PipeConnectors:
        s.color = s.secondaryColor = orv::Color4B(60, 90, 140, 255);
        s.width = 0.6;
        s.height = 1.0;
        s.model = orv::BuiltInStyles::InstanceModelID();
        break;
    default:
        break;
    }
    return s;
}

// Matches the whole word only: "Office" gives 176, 184, 192, while "office block" falls back to
// the plain wall colour.
orv::Color4B DefaultStyles::WallColor(const std::wstring& usage) {
    const std::wstring key = Lower(usage);
    for (const Named& n : kWalls)
        if (key == n.name)
            return n.color;
    return kBuildingWall;
}

orv::Color4B DefaultStyles::RoofColor(const std::wstring& material) {
    const std::wstring key = Lower(material);
    for (const Named& n : kRoofs)
        if (key == n.name)
            return n.color;
    return kBuildingRoof;
}

// "Office" gives facade_office.png. Only names from the table enter the file name, so free text in
// the data leads to facade_default.png instead.
std::wstring DefaultStyles::FacadeTexture(const std::wstring& usage) {
    const std::wstring key = Lower(usage);
    for (const Named& n : kWalls)
        if (key == n.name)
            return std::wstring(L"facade_") + n.name + L".png";
    return L"facade_default.png";
}

double DefaultStyles::FacadeTextureWidth() {
    return 7.0;
}

double DefaultStyles::FacadeTextureHeight() {
    return 6.4;
}

double DefaultStyles::TreeDensity() {
    return 0.01;
}

orv::Color4B DefaultStyles::TerrainColor() {
    return orv::Color4B(124, 150, 92, 255);
}

} // namespace Townweave
