#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QString>
#include <QStringList>

#include "svframework/TownweaveUIWrapper.h"
#include "townweave/styles/CatalogueType.h"
#include "townweaveui/StylePreviewCache.h"
#include "townweaveui/TownweaveUIExport.h"

namespace orv {

// The city-object user-interface library as the framework reaches it: the choosers (own
// dialogs run through the prompt service over the active document's style catalogues), the
// style previews and the notices of the style tree, the catalogue types of a class, and the
// drop handler of document views. User-interface thread only.
class TOWNWEAVEUI_EXPORT TownweaveUIWrapperImpl : public TownweaveUIWrapper {
public:
    // The library's one object, made on the first call and registered with the framework
    // (TownweaveUIWrapper::Instance) at once. It lives until the process ends.
    static TownweaveUIWrapperImpl* Instance();

    TownweaveUIWrapperImpl();
    ~TownweaveUIWrapperImpl() override;
    TownweaveUIWrapperImpl(const TownweaveUIWrapperImpl&) = delete;
    TownweaveUIWrapperImpl& operator=(const TownweaveUIWrapperImpl&) = delete;

    // Materials of the active document.
    QString ChooseMaterial(const QString& current) override;
    // The styles that serve the class of that name in the active document's model.
    QString ChooseStyleForClass(const QString& featureClass, const QString& current) override;
    // The class value is a class type ("205") or, failing that, a class name.
    QString ChooseStyleForClassValue(const QString& classValue, const QString& current) override;

    const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase* style,
                                bool refresh) override;
    void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase* style,
                               bool removing) override;
    void stylesReset() override;
    // Reads the named catalogue files again (names relative to the styles folder; an empty
    // list or the collection file reads them all) and forgets their previews.
    void catalogsChanged(const QStringList& catalogs) override;

    ADragDropEventHandler* CreateDropHandler() override;
    void GetCatalogueTypesOfStyle(const std::wstring& styleRef, IEnumerate<int>& sink) override;
    void GetCatalogueTypesOfClassType(int classType, IEnumerate<int>& sink) override;
    // A StylePaletteWidget and a StyleRulesWidget.
    QWidget* CreateStylePaletteWidget(QWidget* parent) override;
    QWidget* CreateStyleRulesWidget(QWidget* parent) override;
    // Reads every catalogue the folder's "styles/CatalogCollection.xml" lists, each through
    // the style catalogues as the kind its line names. False, with the reason in the log,
    // when the styles folder is missing, the collection cannot be read, or a catalogue fails.
    bool PreprocessResources(const QString& resourceFolder) override;

    const StylePreviewCache& previews() const { return m_previews; }

private:
    QString choose(const QString& title,
                   const std::vector<Townweave::APIStyles::CatalogueType>& types,
                   const QString& current);

    StylePreviewCache m_previews;
    // The picture of no style, made on first use (a pixmap needs the application object).
    std::unique_ptr<QPixmap> m_none;
};

} // namespace orv
