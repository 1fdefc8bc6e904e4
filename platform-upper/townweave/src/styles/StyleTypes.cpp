/*
 * Gives the listed style classes their two fixed names, a wide type name and a narrow display
 * name, through one macro.
 */
#include "townweave/styles/StyleTypes.h"

namespace Townweave {
namespace APIStyles {

// Both functions return string literals, which live as long as the program and must not be freed.
// A class has to declare both members, non-const, before it can be listed below.
#define TOWNWEAVE_STYLE_NAMES(Class, TypeName, DisplayName)                                        \
    const wchar_t* Class::GetTypeName() {                                                          \
        return TypeName;                                                                           \
    }                                                                                              \
    const char* Class::GetTypeDisplayName() {                                                      \
        return DisplayName;                                                                        \
    }

// The names can differ from each other and from the class: StreetStyle has the type name Road, and
// InstancedModelStyle is displayed as Model.
TOWNWEAVE_STYLE_NAMES(BarrierStyle, L"Barrier", "Barrier")
TOWNWEAVE_STYLE_NAMES(FacadeStyle, L"Facade", "Facade")
TOWNWEAVE_STYLE_NAMES(Material, L"Material", "Material")
TOWNWEAVE_STYLE_NAMES(MaterialGroupStyle, L"MaterialGroup", "Material Group")
TOWNWEAVE_STYLE_NAMES(InstancedModelStyle, L"InstancedModel", "Model")
TOWNWEAVE_STYLE_NAMES(PipeConnectorStyle, L"PipeConnector", "Pipe Connector")
TOWNWEAVE_STYLE_NAMES(PipelineStyle, L"Pipeline", "Pipeline")
TOWNWEAVE_STYLE_NAMES(RailwayStyle, L"Railway", "Railway")
TOWNWEAVE_STYLE_NAMES(StreetStyle, L"Road", "Road")
TOWNWEAVE_STYLE_NAMES(WaterAreaStyle, L"WaterArea", "Water Area")
TOWNWEAVE_STYLE_NAMES(FacadeTheme, L"FacadeTheme", "Facade Theme")

#undef TOWNWEAVE_STYLE_NAMES

} // namespace APIStyles
} // namespace Townweave
