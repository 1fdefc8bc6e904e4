#pragma once

#include "svframework/SvFrameworkExport.h"

#include <string>

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "svcore/runtime/Enumerate.h"

namespace Townweave {
namespace APIStyles {
class StyleBase;
} // namespace APIStyles
} // namespace Townweave

namespace orv {

class ADragDropEventHandler;

// The framework's way to the city-object user-interface library: its material and style
// choosers. The library registers its implementation; until it does there is none, and the
// framework's callers choose nothing (an empty reference changes nothing).
class SVFRAMEWORK_EXPORT TownweaveUIWrapper {
public:
    static TownweaveUIWrapper* Instance();
    static void SetInstance(TownweaveUIWrapper* instance);

    // Each answers the chosen reference, empty when nothing was chosen.
    virtual QString ChooseMaterial(const QString& current) = 0;
    virtual QString ChooseStyleForClass(const QString& featureClass, const QString& current) = 0;
    virtual QString ChooseStyleForClassValue(const QString& classValue, const QString& current) = 0;

    // The style catalogues' previews and notices. The pixmap stays valid at least until the
    // caller has made an icon of it; refresh asks for the preview to be drawn anew.
    virtual const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase* style,
                                        bool refresh) = 0;
    // Right before the style leaves its catalogue.
    virtual void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase* style,
                                       bool removing) = 0;
    // The style tree was dropped or is being built again: every style pointer is stale.
    virtual void stylesReset() = 0;
    // The named catalogue files changed on disk; the tree is refilled right after.
    virtual void catalogsChanged(const QStringList& catalogs) = 0;

    // What a library offers beyond the choosers and previews. The defaults stand for a library
    // that offers none of it: no drop handler, no catalogue types, no widgets.
    //
    // A new handler for a document view's drop chain, which takes it over; null for none.
    virtual ADragDropEventHandler* CreateDropHandler();
    // Pushes the catalogue types (Townweave::APIStyles::CatalogueType) that hold a style of
    // that reference ("catalogue id:style id") in the active document's style catalogues.
    virtual void GetCatalogueTypesOfStyle(const std::wstring& styleRef, IEnumerate<int>& sink);
    // Pushes the catalogue types whose styles serve features of the class type (svdata's
    // ClassType), in the order a chooser offers them.
    virtual void GetCatalogueTypesOfClassType(int classType, IEnumerate<int>& sink);
    // The main window's style palette and style rules panels, owned by the parent; null when
    // the library has none.
    virtual QWidget* CreateStylePaletteWidget(QWidget* parent);
    virtual QWidget* CreateStyleRulesWidget(QWidget* parent);
    // Prepares what the library needs of the application's resource folder; false when the
    // folder does not serve it. A library with nothing to prepare answers true.
    virtual bool PreprocessResources(const QString& resourceFolder);

protected:
    virtual ~TownweaveUIWrapper();
};

} // namespace orv
