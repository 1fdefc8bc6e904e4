#pragma once

#include "svframework/SvFrameworkExport.h"

#include <memory>

#include <QPixmap>
#include <QString>
#include <QStringList>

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
    // A new handler of the drags onto a document view, one per view; none by default.
    virtual std::shared_ptr<ADragDropEventHandler> CreateDragDropEventHandler();

protected:
    virtual ~TownweaveUIWrapper();
};

} // namespace orv
