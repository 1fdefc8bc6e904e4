#pragma once

#include <memory>
#include <string>

#include "townweave/TownweaveExport.h"
#include "townweave/styles/CatalogueType.h"
#include "townweave/styles/StyleBase.h"

namespace Townweave {
namespace APIStyles {

// What the eleven style classes share apart from their names: the kind, and copies made as
// the class itself. The classes are final, so that deleting one as its own class is the whole
// story although no destructor is virtual.
template <class Derived, CatalogueType Type> class TypedStyle : public StyleBase {
public:
    static constexpr CatalogueType kCatalogueType = Type;

    CatalogueType catalogueType() const override { return Type; }
    const wchar_t* typeName() const override { return Derived::GetTypeName(); }
    SP<StyleBase> cloneShared() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }

protected:
    TypedStyle(const std::wstring& styleId, const std::wstring& styleName)
        : StyleBase(styleId, styleName) {}
    TypedStyle(const TypedStyle&) = default;
    TypedStyle& operator=(const TypedStyle&) = default;
    ~TypedStyle() = default;
};

// GetTypeName: the content type name; GetTypeDisplayName: the English display text the user
// interface translates.
#define TOWNWEAVE_STYLE_CLASS(Class, Type)                                                         \
    class TOWNWEAVE_EXPORT Class final : public TypedStyle<Class, Type> {                          \
    public:                                                                                        \
        Class(const std::wstring& styleId, const std::wstring& styleName)                          \
            : TypedStyle<Class, Type>(styleId, styleName) {}                                       \
        static const wchar_t* GetTypeName();                                                       \
        static const char* GetTypeDisplayName();                                                   \
    }

TOWNWEAVE_STYLE_CLASS(BarrierStyle, Catalogue_Barrier);
TOWNWEAVE_STYLE_CLASS(FacadeStyle, Catalogue_Facade);
TOWNWEAVE_STYLE_CLASS(Material, Catalogue_Material);
TOWNWEAVE_STYLE_CLASS(MaterialGroupStyle, Catalogue_MaterialGroup);
TOWNWEAVE_STYLE_CLASS(InstancedModelStyle, Catalogue_InstancedModel);
TOWNWEAVE_STYLE_CLASS(PipeConnectorStyle, Catalogue_PipeConnector);
TOWNWEAVE_STYLE_CLASS(PipelineStyle, Catalogue_Pipeline);
TOWNWEAVE_STYLE_CLASS(RailwayStyle, Catalogue_Railway);
TOWNWEAVE_STYLE_CLASS(StreetStyle, Catalogue_Street);
TOWNWEAVE_STYLE_CLASS(WaterAreaStyle, Catalogue_WaterArea);
TOWNWEAVE_STYLE_CLASS(FacadeTheme, Catalogue_FacadeTheme);

#undef TOWNWEAVE_STYLE_CLASS

// Calls f(T*) with a null pointer of each style class, in the order the user interface shows
// the kinds; for code that does the same for every kind.
template <class F> void ForEachStyleType(F&& f) {
    f(static_cast<BarrierStyle*>(nullptr));
    f(static_cast<FacadeStyle*>(nullptr));
    f(static_cast<Material*>(nullptr));
    f(static_cast<MaterialGroupStyle*>(nullptr));
    f(static_cast<InstancedModelStyle*>(nullptr));
    f(static_cast<PipeConnectorStyle*>(nullptr));
    f(static_cast<PipelineStyle*>(nullptr));
    f(static_cast<RailwayStyle*>(nullptr));
    f(static_cast<StreetStyle*>(nullptr));
    f(static_cast<WaterAreaStyle*>(nullptr));
    f(static_cast<FacadeTheme*>(nullptr));
}

} // namespace APIStyles
} // namespace Townweave
