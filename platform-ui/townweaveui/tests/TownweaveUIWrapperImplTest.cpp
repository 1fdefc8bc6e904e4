// The city-object UI library's object: its registration, the catalogue types of a class, the
// choosers run through a scripted prompt, the preview cache and what the style tree tells it,
// the reload of changed catalogues, and the drop handler.

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "TownweaveUITestScene.h"
#include "svcore/runtime/Enumerate.h"
#include "svframework/ADragDropEventHandler.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svtest/ScriptedPrompt.h"
#include "townweave/styles/StyleTypes.h"
#include "townweaveui/CatalogueTypeTable.h"
#include "townweaveui/StyleChooserDialog.h"
#include "townweaveui/StylePreviewCache.h"
#include "townweaveui/TownweaveUIWrapperImpl.h"

namespace townweave_ui_wrapper_impl_test {

using orv::StyleChooserDialog;
using orv::StylePreviewCache;
using orv::TownweaveUIWrapperImpl;
using twuitest::Scene;
using namespace Townweave::APIStyles;

// Drives the wrapper object through its public calls: catalogue types arrive in a recording sink,
// choosers are answered by a scripted prompt whose hook reads the dialog while it is asked, and
// previews are compared by pixels or cache key. Tests that need registered styles build a Scene,
// which writes catalogues to a temporary folder and opens it as the active document's model. The
// Scene hands out the shared wrapper instance and resets its styles on entry and exit, so preview
// counts do not carry over between tests. Preview tests on hand-made styles use local wrappers
// instead.
class IntSink : public orv::IEnumerate<int> {
public:
    explicit IntSink(int limit = 100) : m_limit(limit) {}
    // The item is stored before the limit is tested, so the item that reaches the limit is still
    // kept. With a limit of 1 the first call stores its item and returns false, which asks the
    // caller to stop.
    bool Enumerate(const int& item) override {
        items.push_back(item);
        return static_cast<int>(items.size()) < m_limit;
    }
    std::vector<int> items;

private:
    int m_limit;
};

// ---------------------------------------------------------------------------------------------
// Registration and the catalogue types

TEST(TownweaveUIWrapperImplTest, InstanceRegistersItselfWithTheFramework) {
    twuitest::App();
    // Starting with no registration means that the check below can only pass if Instance()
    // registers the object itself, whatever ran earlier in the process.
    orv::TownweaveUIWrapper::SetInstance(nullptr);
    TownweaveUIWrapperImpl* made = TownweaveUIWrapperImpl::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(orv::TownweaveUIWrapper::Instance(), made);
    EXPECT_EQ(TownweaveUIWrapperImpl::Instance(), made);
    {
        // An object of the library that goes away takes its registration with it.
        TownweaveUIWrapperImpl other;
        // This replaces the shared object in the framework's slot. When the block ends, the
        // destructor of the local object has to empty that slot, or the framework would keep a
        // dangling pointer.
        orv::TownweaveUIWrapper::SetInstance(&other);
    }
    // This must be read before the library's own Instance() is called again, because that call
    // fills the slot anew.
    EXPECT_EQ(orv::TownweaveUIWrapper::Instance(), nullptr);
    // The shared object outlives the loss of its registration: the same pointer comes back and, as
    // the next line shows, is registered again.
    EXPECT_EQ(TownweaveUIWrapperImpl::Instance(), made);
    EXPECT_EQ(orv::TownweaveUIWrapper::Instance(), made);
}

TEST(TownweaveUIWrapperImplTest, CatalogueTypesServingEachClassType) {
    struct Case {
        int classType;
        std::vector<int> types;
    };
    // Expected types are compared as whole vectors, so their order counts as well as their values.
    // For class type 208 the sink must receive 2, 3 and 4 in that order.
    const std::vector<Case> cases = {
        {205, {8, 11}},   // roads: Road, InstancedModel
        {206, {9, 11}},   // railways: Railway, InstancedModel
        {208, {2, 3, 4}}, // buildings: Facade, FacadeTheme, Material
        {201, {10}},      // water: WaterArea
        {202, {4, 12}},   // coverages: Material, MaterialGroup
        {203, {11}},      // forests
        {204, {11}},      // furniture
        {207, {0}},       // barriers
        {209, {5}},       // pipelines
        {210, {6}},       // connectors
        {101, {}},        // terrain textures: no style
        {102, {}},        // terrain surfaces
        {104, {}},        // markups
        {-1, {}},         // an unknown class
    };
    TownweaveUIWrapperImpl ui;
    for (const Case& c : cases) {
        IntSink sink;
        ui.GetCatalogueTypesOfClassType(c.classType, sink);
        EXPECT_EQ(sink.items, c.types) << "class type " << c.classType;
        // The table's direct query must agree with the enumeration. This loop covers the types
        // that serve a class; a pair that does not belong together is checked after it.
        for (int type : c.types)
            EXPECT_TRUE(orv::CatalogueTypeTable::Serves(c.classType, CatalogueType(type)));
    }
    EXPECT_FALSE(orv::CatalogueTypeTable::Serves(205, Catalogue_Facade));
    // A sink that wants one type gets one.
    IntSink one(1);
    // Class type 208 has three types, so a result of just 2 shows that the enumeration stops when
    // the sink returns false.
    ui.GetCatalogueTypesOfClassType(208, one);
    EXPECT_EQ(one.items, std::vector<int>{2});
}

TEST(TownweaveUIWrapperImplTest, CatalogueTypesOfAStyleReference) {
    Scene scene;
    IntSink street;
    // A reference is the catalogue id, a colon and the style id. The type is found from the
    // catalogue registered under that id, here the street catalogue the Scene wrote.
    scene.ui->GetCatalogueTypesOfStyle(L"DefaultStreetStyles:Street0", street);
    EXPECT_EQ(street.items, std::vector<int>{Catalogue_Street});
    IntSink brick;
    scene.ui->GetCatalogueTypesOfStyle(L"Lib:Brick", brick);
    EXPECT_EQ(brick.items, std::vector<int>{Catalogue_Material});
    // The four failing forms are an empty text, a known catalogue without that style, a catalogue
    // id with no colon, and a style id with an empty catalogue part. Each must leave the sink
    // empty.
    for (const wchar_t* unknown : {L"", L"Lib:Nothing", L"Lib", L":Brick"}) {
        IntSink none;
        scene.ui->GetCatalogueTypesOfStyle(unknown, none);
        EXPECT_TRUE(none.items.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Choosers

// What the chooser dialog offered, read while it is asked.
struct Offer {
    std::vector<QString> references;
    std::vector<int> types;
    QString preselected;
};

// Builds the hook the scripted prompt runs on the dialog. The offer is captured by reference and
// must live until the dialog has been answered; the choice is captured by value. An empty choice
// leaves the dialog's selection as it was.
svtest::ScriptedPrompt::FillHook Pick(Offer& offer, const QString& choice) {
    return [&offer, choice](void* widget, const std::string& className) {
        EXPECT_EQ(className, StyleChooserDialog::kPromptClassName);
        // The prompt passes the widget as an untyped pointer, so this cast relies on the class
        // name checked just above.
        auto* dialog = static_cast<StyleChooserDialog*>(widget);
        // Read before selectReference() below changes the selection, so it records what the dialog
        // itself had preselected.
        offer.preselected = dialog->chosenReference();
        for (const StyleChooserDialog::Entry& e : dialog->entries()) {
            offer.references.push_back(e.reference);
            offer.types.push_back(e.catalogueType);
            EXPECT_FALSE(e.name.isEmpty());
            EXPECT_FALSE(e.icon.isNull());
        }
        if (!choice.isEmpty()) {
            EXPECT_TRUE(dialog->selectReference(choice));
        }
    };
}

TEST(TownweaveUIWrapperImplTest, StyleChooserOffersServingTypesAndReturnsTheChoice) {
    Scene scene;
    svtest::ScopedPrompt prompt;
    Offer offer;
    // The first argument is the dialog's result: 1 accepts and 0 cancels, as with QDialog. The
    // answer must be queued before the chooser is called.
    prompt->answerDialog(1, Pick(offer, "Trees:Oak"));
    EXPECT_EQ(scene.ui->ChooseStyleForClassValue("205", "DefaultStreetStyles:Street1"),
              "Trees:Oak");
    // Entries follow the order of the class's catalogue types: for 205 the streets (8) come before
    // the instanced models (11).
    EXPECT_EQ(offer.references, (std::vector<QString>{"DefaultStreetStyles:Street0",
                                                      "DefaultStreetStyles:Street1", "Trees:Oak"}));
    EXPECT_EQ(offer.types,
              (std::vector<int>{Catalogue_Street, Catalogue_Street, Catalogue_InstancedModel}));
    EXPECT_EQ(offer.preselected, "DefaultStreetStyles:Street1");

    // Buildings: facades and materials, no streets.
    Offer buildings;
    prompt->answerDialog(1, Pick(buildings, QString()));
    // The current reference names no existing style, so nothing is preselected. The hook picks
    // nothing either, and accepting the dialog then gives an empty text instead of handing the
    // unknown reference back.
    EXPECT_EQ(scene.ui->ChooseStyleForClassValue("208", "Nowhere:Gone"), "");
    EXPECT_EQ(buildings.references, (std::vector<QString>{"Walls:Plain", "Lib:Brick"}));
    EXPECT_EQ(buildings.preselected, "");
    // No scripted answer is left over, so both choosers really opened a dialog.
    EXPECT_EQ(prompt->pending(), 0u);
}

TEST(TownweaveUIWrapperImplTest, CancelledChooserGivesEmptyText) {
    Scene scene;
    svtest::ScopedPrompt prompt;
    Offer offer;
    prompt->answerDialog(0, Pick(offer, "DefaultStreetStyles:Street0"));
    // The hook selects Street0 before the dialog is cancelled. The result must be neither that
    // selection nor the reference passed in.
    EXPECT_EQ(scene.ui->ChooseStyleForClassValue("205", "DefaultStreetStyles:Street1"), "");
    Offer material;
    prompt->answerDialog(0, Pick(material, "Lib:Brick"));
    EXPECT_EQ(scene.ui->ChooseMaterial("Lib:Brick"), "");
    EXPECT_EQ(material.preselected, "Lib:Brick");
    // Two recorded requests show that the empty results came from cancelled dialogs and not from
    // choosers that returned early.
    EXPECT_EQ(prompt->requests().size(), 2u);
}

TEST(TownweaveUIWrapperImplTest, MaterialChooserOffersMaterialsOnly) {
    Scene scene;
    svtest::ScopedPrompt prompt;
    Offer offer;
    prompt->answerDialog(1, Pick(offer, "Lib:Brick"));
    EXPECT_EQ(scene.ui->ChooseMaterial(QString()), "Lib:Brick");
    EXPECT_EQ(offer.references, std::vector<QString>{"Lib:Brick"});
    EXPECT_EQ(offer.preselected, "");
}

TEST(TownweaveUIWrapperImplTest, ChoosersAskNothingWhereNothingServes) {
    twuitest::App();
    // This wrapper is declared outside the inner block because it is used after the Scene has
    // gone.
    TownweaveUIWrapperImpl ui;
    svtest::ScopedPrompt prompt; // a prompt here fails the test
    {
        // The Scene lives only in this block. Its destructor takes away the active document and
        // clears the catalogues, which sets up the calls made without a model below.
        Scene scene;
        // Terrain takes no style; a name with no open model database has no class type.
        EXPECT_EQ(scene.ui->ChooseStyleForClassValue("101", "a:b"), "");
        EXPECT_EQ(scene.ui->ChooseStyleForClass("Roads", "a:b"), "");
        EXPECT_EQ(scene.ui->ChooseStyleForClassValue("NoSuchClass", "a:b"), "");
    }
    // No open model: nothing to choose from.
    EXPECT_EQ(ui.ChooseMaterial("Lib:Brick"), "");
    EXPECT_EQ(ui.ChooseStyleForClassValue("205", ""), "");
    EXPECT_TRUE(prompt->requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Previews

bool SamePixels(const QPixmap& a, const QPixmap& b) {
    // QImage equality also compares the pixel format, and the format a pixmap converts to can
    // depend on the platform. Both sides are therefore brought to one format first.
    const QImage x = a.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.toImage().convertToFormat(QImage::Format_ARGB32);
    return x.size() == y.size() && x == y;
}

TEST(TownweaveUIWrapperImplTest, EqualStylesGiveEqualPreviews) {
    twuitest::App();
    StreetStyle a(L"Street0", L"Street 0");
    a.setCatID(L"DefaultStreetStyles");
    // The second style is a separate object with the same content, so equal pictures show that the
    // address plays no part in the drawing. The next two styles each differ in one thing: the id,
    // or the style's type.
    StreetStyle b(L"Street0", L"Street 0");
    b.setCatID(L"DefaultStreetStyles");
    StreetStyle other(L"Street1", L"Street 0");
    other.setCatID(L"DefaultStreetStyles");
    RailwayStyle rail(L"Street0", L"Street 0");
    rail.setCatID(L"DefaultStreetStyles");

    const QImage drawn = StylePreviewCache::Draw(a);
    EXPECT_EQ(drawn.size(), QSize(64, 64));
    EXPECT_EQ(drawn, StylePreviewCache::Draw(b));
    EXPECT_NE(drawn, StylePreviewCache::Draw(other));
    EXPECT_NE(drawn, StylePreviewCache::Draw(rail));

    TownweaveUIWrapperImpl one;
    TownweaveUIWrapperImpl two;
    EXPECT_TRUE(SamePixels(one.stylePreview(&a, false), two.stylePreview(&b, false)));
    // Every kind draws something of its own.
    std::vector<QImage> kinds;
    // The callback gets a typed pointer used only to name the style type; its value is not
    // touched. Ids, names and catalogue are the same throughout, so differing pictures must come
    // from the type.
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        T style(L"S", L"S");
        style.setCatID(L"C");
        kinds.push_back(StylePreviewCache::Draw(style));
    });
    // Compares each unordered pair once: three kinds would give 0-1, 0-2 and 1-2.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        for (std::size_t j = i + 1; j < kinds.size(); ++j)
            EXPECT_NE(kinds[i], kinds[j]) << i << " " << j;
    // A null style gets an empty picture, not a crash.
    EXPECT_EQ(one.stylePreview(nullptr, false).size(), QSize(64, 64));
}

TEST(TownweaveUIWrapperImplTest, PreviewIsDrawnOnceUntilARedrawIsAskedFor) {
    twuitest::App();
    TownweaveUIWrapperImpl ui;
    StreetStyle style(L"Street0", L"Street 0");
    style.setCatID(L"DefaultStreetStyles");
    // A QPixmap's cache key changes when its content is replaced, so an equal key on the next
    // request means that the stored picture was served and not drawn again.
    const qint64 first = ui.stylePreview(&style, false).cacheKey();
    EXPECT_EQ(ui.stylePreview(&style, false).cacheKey(), first);
    EXPECT_EQ(ui.previews().size(), 1);
    // Changed content shows only once a redraw is asked for.
    style.setName(L"Renamed");
    EXPECT_EQ(ui.stylePreview(&style, false).cacheKey(), first);
    const QPixmap& redrawn = ui.stylePreview(&style, true);
    EXPECT_NE(redrawn.cacheKey(), first);
    EXPECT_EQ(redrawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              StylePreviewCache::Draw(style));
}

// A style built in place, so that the next one lives at the same address.
template <class T> class Slot {
public:
    ~Slot() { clear(); }
    // Ends the life of the previous style before building the next in the same storage. A pointer
    // from an earlier call then no longer refers to the old style and may only be compared as an
    // address.
    T* make(const wchar_t* catalogue, const wchar_t* id, const wchar_t* name) {
        clear();
        // Placement new takes no heap memory, so the style is ended by an explicit destructor call
        // in clear() and never by delete.
        m_style = new (m_storage) T(id, name);
        m_style->setCatID(catalogue);
        return m_style;
    }
    void clear() {
        if (m_style)
            m_style->~T();
        // Setting the pointer to null lets make() and the destructor call clear() again without
        // destroying a style twice.
        m_style = nullptr;
    }

private:
    // A plain byte array has no alignment of its own to suit T; without alignas, building a T here
    // would be undefined behaviour.
    alignas(T) unsigned char m_storage[sizeof(T)];
    T* m_style = nullptr;
};

TEST(TownweaveUIWrapperImplTest, StyleAtAReusedAddressNeverShowsAStalePreview) {
    twuitest::App();
    TownweaveUIWrapperImpl ui;
    Slot<StreetStyle> slot;

    // Removal: a different style moves into the address.
    const StreetStyle* old = slot.make(L"C", L"Old", L"Old");
    // The picture is kept as an image of its own, so it can still be compared after the cache has
    // dropped its entry.
    const QImage oldPicture = ui.stylePreview(old, false).toImage();
    // The removal is announced while the old style still exists; the slot destroys it only in the
    // next make().
    ui.styleAboutToBeRemoved(old, true);
    EXPECT_EQ(ui.previews().size(), 0);
    const StreetStyle* next = slot.make(L"C", L"New", L"New");
    // The rest of the test proves nothing unless the address really is reused, hence an assertion
    // that stops here.
    ASSERT_EQ(static_cast<const void*>(next), static_cast<const void*>(old));
    EXPECT_EQ(
        ui.stylePreview(next, false).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        StylePreviewCache::Draw(*next));
    // The two styles must look different, or a stale picture would pass the comparison above
    // unnoticed.
    EXPECT_NE(ui.stylePreview(next, false).toImage(), oldPicture);

    // Reset: the same reference comes back with other content at the same address.
    const StreetStyle* before = slot.make(L"C", L"Same", L"Before");
    const QImage beforePicture = ui.stylePreview(before, false).toImage();
    ui.stylesReset();
    EXPECT_EQ(ui.previews().size(), 0);
    // Address, catalogue and id all match the style before the reset and only the name differs. A
    // picture kept under either the address or the reference would therefore show up as stale.
    const StreetStyle* after = slot.make(L"C", L"Same", L"After");
    const QImage afterPicture = ui.stylePreview(after, false).toImage();
    EXPECT_EQ(afterPicture.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              StylePreviewCache::Draw(*after));
    EXPECT_NE(afterPicture, beforePicture);
}

TEST(TownweaveUIWrapperImplTest, StyleTreeRemovalsAndResetsDropPreviews) {
    Scene scene;
    const QModelIndex street0 =
        scene.model->styleIndex(Catalogue_Street, QStringLiteral("DefaultStreetStyles:Street0"));
    ASSERT_TRUE(street0.isValid());
    // Asking the model for the decoration is what draws the preview and puts it into the wrapper's
    // cache; the checks below depend on it.
    EXPECT_FALSE(street0.data(Qt::DecorationRole).value<QIcon>().isNull());
    const QModelIndex oak = scene.model->styleIndex(Catalogue_InstancedModel, "Trees:Oak");
    EXPECT_FALSE(oak.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(scene.ui->previews().contains(Catalogue_Street, "DefaultStreetStyles:Street0"));
    EXPECT_TRUE(scene.ui->previews().contains(Catalogue_InstancedModel, "Trees:Oak"));

    // Removing one row must drop that style's preview alone. The tree's notice has to reach the
    // shared wrapper, as nothing here calls the wrapper directly.
    ASSERT_TRUE(scene.model->removeRows(street0.row(), 1, street0.parent()));
    EXPECT_FALSE(scene.ui->previews().contains(Catalogue_Street, "DefaultStreetStyles:Street0"));
    EXPECT_TRUE(scene.ui->previews().contains(Catalogue_InstancedModel, "Trees:Oak"));

    scene.model->reset(false);
    EXPECT_EQ(scene.ui->previews().size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Changed catalogue files

TEST(TownweaveUIWrapperImplTest, RefreshReloadsTheNamedCataloguesOnly) {
    Scene scene;
    // The index is looked up anew on each call, since a reload can invalidate earlier ones. A
    // style that is not found gives an empty text.
    auto nameOf = [&](CatalogueType type, const char* reference) {
        return scene.model->styleIndex(type, QString::fromLatin1(reference)).data().toString();
    };
    // Previews of both catalogues are drawn.
    scene.model->styleIndex(Catalogue_Street, "DefaultStreetStyles:Street0")
        .data(Qt::DecorationRole);
    scene.model->styleIndex(Catalogue_InstancedModel, "Trees:Oak").data(Qt::DecorationRole);
    // Both previews must exist before the files change, or the later checks on which one is
    // dropped and which one stays would mean nothing.
    ASSERT_EQ(scene.ui->previews().size(), 2);

    // Another version of the model brings other contents of the two files.
    scene.folder.write("styles/roads/x.xml",
                       twuitest::CatalogueXml("Road", "DefaultStreetStyles", "Default streets",
                                              {{"Street0", "Changed street"}}));
    // Both files are rewritten although only the street file is named first. An unchanged oak name
    // after that refresh then shows that its file was not read.
    scene.folder.write(
        "styles/models/Trees.xml",
        twuitest::CatalogueXml("InstancedModel", "Trees", "Trees", {{"Oak", "Changed oak"}}));

    // Names of no registered catalogue change nothing.
    scene.model->refreshCatalogs({"nothing.xml", "roads/y.xml"});
    EXPECT_EQ(nameOf(Catalogue_Street, "DefaultStreetStyles:Street0"), "Street 0");
    EXPECT_EQ(scene.ui->previews().size(), 2);

    // The name is the path relative to the styles folder, written as in the collection file.
    scene.model->refreshCatalogs({"roads/x.xml"});
    EXPECT_EQ(nameOf(Catalogue_Street, "DefaultStreetStyles:Street0"), "Changed street");
    // The new street file lists only Street0, so a reload must also remove styles that are no
    // longer there.
    EXPECT_FALSE(scene.model->styleExists(Catalogue_Street, "DefaultStreetStyles:Street1"));
    EXPECT_FALSE(scene.ui->previews().contains(Catalogue_Street, "DefaultStreetStyles:Street0"));
    // The other file was not read again, and its preview stays.
    EXPECT_EQ(nameOf(Catalogue_InstancedModel, "Trees:Oak"), "Oak");
    EXPECT_TRUE(scene.ui->previews().contains(Catalogue_InstancedModel, "Trees:Oak"));

    // The collection file stands for every catalogue.
    scene.model->refreshCatalogs({"CatalogCollection.xml"});
    EXPECT_EQ(nameOf(Catalogue_InstancedModel, "Trees:Oak"), "Changed oak");
    // The street preview was dropped by the earlier refresh, and reading names draws none, so the
    // oak's was the last one left.
    EXPECT_EQ(scene.ui->previews().size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Drops

TEST(TownweaveUIWrapperImplTest, DropHandlerDeclinesEveryDrag) {
    twuitest::App();
    TownweaveUIWrapperImpl ui;
    // The caller owns the handler that is returned, so it is held in a unique_ptr.
    std::unique_ptr<orv::ADragDropEventHandler> handler(ui.CreateDropHandler());
    ASSERT_NE(handler, nullptr);
    QWidget target;
    for (const char* format : {"text/uri-list", "application/x-grovelet-content-id",
                               "application/x-qstandarditemmodeldatalist"}) {
        QMimeData data;
        data.setData(format, "x");
        // The event keeps only a pointer to the mime data, which is why the data is declared first
        // and outlives it.
        QDragEnterEvent event(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        EXPECT_FALSE(handler->dragEnterEvent(&target, &event)) << format;
        // Qt goes by the event's accepted flag, so a false return value alone would not show that
        // the drag was declined.
        EXPECT_FALSE(event.isAccepted()) << format;
    }
}

} // namespace townweave_ui_wrapper_impl_test
