/*
 * Builds the small document that theme tests run against. Town inserts the rows, adds a layer for
 * each class and then puts a theme list and a highlighting manager into its ThemeView, which
 * ThemeApp hands out as the document's view. MakeTheme turns a ThemeRecipe into a ThemingConfig
 * and has the factory create the item over the same database. The app has to exist first and
 * outlive the Town, because Town keeps a reference to it and clears the app's pointers in its
 * destructor.
 */
#pragma once

// The themes tests' model: a new model "Town" with buildings and pipelines the test inserts,
// a generation layer for each class, and an active view whose theme list is the test's and whose
// highlighting manager tells a recording context which layers it recolours.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FeatureDocument.h"
#include "svcore/LayerID.h"
#include "svcore/images/Color4B.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/OrvView.h"
#include "svtest/WidgetApp.h"

namespace theming_test_support {

class RecordingContext : public orv::IHighlightingContext {
public:
    // Ids in the order of the calls, repeats included. Town empties the list at the end of its
    // setup, so a test reads only what came later.
    std::vector<std::int64_t> layers;
    void updateHighlighting(std::int64_t layerId) override { layers.push_back(layerId); }
    // Colour updates are dropped and leave no entry in layers.
    void updateHighlighting(const orv::HighlightColors&) override {}
};

class ThemeView : public orv::OrvView {
public:
    // Both pointers are null until Town fills them, and the getters then share ownership with the
    // caller.
    std::shared_ptr<orv::api::HighlightingManager> manager;
    std::shared_ptr<orv::Themings> themings;
    std::shared_ptr<orv::api::HighlightingManager> getHighlightingManager() const override {
        return manager;
    }
    std::shared_ptr<orv::Themings> getThemings() const override { return themings; }
};

class ThemeApp : public fwtest::DocumentApp {
public:
    using DocumentApp::DocumentApp;
    // Not owned. It points at the view inside a Town, which sets it back to null before that view
    // is destroyed.
    orv::OrvView* view = nullptr;
    orv::OrvView* ActiveDocumentView() const override { return view; }
    orv::OrvView* ActiveDocumentView() override { return view; }
};

inline ThemeApp& FreshApp() {
    // The old application goes before the new one is asked for, so a reference from an earlier
    // call must not be used afterwards.
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<ThemeApp>();
}

// The Town model with `buildings` buildings named "B0", "B1", ... of height 10, 11, ..., and
// three pipelines of diameters 0.1, 0.2, 0.3; its layers and the recording view.
struct Town {
    ThemeApp& app;
    std::unique_ptr<fwtest::FeatureDocument> doc;
    // Declared before view, so it is destroyed after it: the manager that view holds was given
    // this object's address.
    RecordingContext recorder;
    ThemeView view;
    std::int64_t buildingsLayer = 0;
    std::int64_t pipelinesLayer = 0;

    explicit Town(ThemeApp& a, int buildings = 5) : app(a), doc(fwtest::MakeFeatureDocument(a)) {
        const std::shared_ptr<orv::Database>& db = doc->db();
        for (int i = 0; i < buildings; ++i) {
            orv::CityObject row(db, L"Buildings");
            row.clearValues();
            row.setValue(orv::DatabaseObject::_Name, L"B" + std::to_wstring(i));
            // Five buildings get the heights 10, 11, 12, 13 and 14. They are all different, so the
            // number of distinct values equals the number of buildings.
            row.setValue(L"_Height", 10.0 + i);
            // EXPECT and not ASSERT, since gtest's fatal checks return from the function and
            // cannot be used in a constructor.
            EXPECT_TRUE(row.insert());
        }
        for (int i = 1; i <= 3; ++i) {
            orv::CityObject row(db, L"Pipelines");
            row.clearValues();
            row.setValue(L"_Diameter", 0.1 * i);
            EXPECT_TRUE(row.insert());
        }
        buildingsLayer = addLayer(L"Buildings");
        pipelinesLayer = addLayer(L"Pipelines");
        view.themings = std::make_shared<orv::Themings>();
        view.manager = std::make_shared<orv::api::HighlightingManager>(
            &recorder, db, nullptr, orv::Color4B(255, 0, 0, 127), view.themings);
        recorder.layers.clear();
        // Published last, when the manager and the theme list are in place. From here on the app
        // points into this object, so a Town must not be moved.
        app.view = &view;
    }
    // The body runs before the members are destroyed, so the app has let go of the view and the
    // document by the time they go.
    ~Town() {
        app.view = nullptr;
        app.active = nullptr;
    }
    // The class name serves as name prefix and as class, and its id is looked up in the document.
    // A failed insert is recorded but does not stop the test.
    std::int64_t addLayer(const wchar_t* className) {
        orv::Layer layer(doc->db());
        layer.clearValues();
        layer.setNamePrefix(className);
        layer.setClassNames(className);
        layer.setClassIDs({doc->classId(className)});
        std::int64_t id = 0;
        EXPECT_TRUE(layer.insert(&id));
        return id;
    }
    std::int16_t classId(const wchar_t* name) const { return doc->classId(name); }
};

// The defaults give a disabled theme of three equal buckets over building heights, so a test sets
// only the fields it is about.
struct ThemeRecipe {
    std::wstring name;
    std::wstring className = L"Buildings";
    std::wstring property = L"_Height";
    orv::ThemingDistributionType type = orv::Equal;
    std::uint32_t buckets = 3;
    int paletteType = 0;
    std::vector<orv::Color4B> colors;
    std::uint32_t priority = 0;
    bool enabled = false;
    std::uint16_t transparency = 0;
    std::wstring subsetName;
    std::wstring subsetExpression;
    std::wstring subsetPath;
};

inline std::shared_ptr<orv::ThemingItem> MakeTheme(const std::shared_ptr<orv::Database>& db,
                                                   const ThemeRecipe& recipe) {
    orv::ThemingConfig config;
    config.name = recipe.name;
    config.className = recipe.className;
    config.propertyName = recipe.property;
    config.type = recipe.type;
    config.bucketCount = recipe.buckets;
    config.paletteType = static_cast<orv::ColorUtil::EColorPaletteType>(recipe.paletteType);
    config.colorTable = recipe.colors;
    // Without colours a ramp is made in which red rises by 10: three buckets get red 0, 10 and 20.
    // The cast wraps from bucket 26 on, where 260 becomes 4. Given colours are passed on as they
    // are, even if their number differs from the bucket count.
    if (config.colorTable.empty())
        for (std::uint32_t i = 0; i < recipe.buckets; ++i)
            config.colorTable.emplace_back(static_cast<unsigned char>(10 * i), 100, 200, 255);
    config.priority = recipe.priority;
    config.enabled = recipe.enabled;
    config.transparency = recipe.transparency;
    config.subsetName = recipe.subsetName;
    config.subsetExpression = recipe.subsetExpression;
    config.subsetPath = recipe.subsetPath;
    return orv::ThemingFactory::Instance().Create(db, config);
}

} // namespace theming_test_support
