#pragma once

// A model of the default schema with features the test inserts, shown by a document whose
// selection set relays its changes as a real document's does, and made the active document
// of the framework tests' application. For the attribute panels and the attribute table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentApp.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/SelectionSet.h"
#include "svtest/WidgetApp.h"

namespace fwtest {

// A model whose tile generation is recorded instead of run.
class RecordingCity : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
    int generated = 0;
    int refreshed = 0;

protected:
    void generateCity(const std::shared_ptr<orv::GenerationContext>&, bool) override {
        ++generated;
    }
    void refreshCity(orv::IGenerationView*, const Regions&) override { ++refreshed; }
};

class FeatureDocument : public orv::OrvDocument {
public:
    std::shared_ptr<RecordingCity> model;
    std::shared_ptr<orv::ModelCity> city;
    std::shared_ptr<orv::SelectionSet> selection;

    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
    std::shared_ptr<orv::SelectionSet> GetSelectionSet() const override { return selection; }

    const std::shared_ptr<orv::Database>& db() const { return model->Db(); }
    short classId(const wchar_t* name) const { return db()->GetClassID(name); }

    // A feature of the class with the name (null when empty) on a small square at (x, y).
    std::int64_t add(const wchar_t* className, const std::wstring& name, double x = 0, double y = 0,
                     double side = 1) {
        orv::CityObject row(db(), className);
        row.clearValues();
        if (!name.empty())
            row.setValue(orv::DatabaseObject::_Name, name);
        row.setGeometry(orv::FgfWriter::Rectangle(
            orv::BBox2d(orv::Vec2d(x, y), orv::Vec2d(x + side, y + side))));
        std::int64_t id = 0;
        EXPECT_TRUE(row.insert(&id));
        return id;
    }
    void select(const wchar_t* className, const std::vector<std::int64_t>& ids) {
        for (std::int64_t id : ids)
            selection->combineFeature(orv::api::FeatureSet::Add, classId(className), id);
    }
};

// A new model "Town" in the test folder with the coordinate system given (the default one
// when empty), shown by the document, which becomes the application's active document.
// A schema template path replaces the default template.
inline std::unique_ptr<FeatureDocument> MakeFeatureDocument(DocumentApp& app,
                                                            const std::wstring& cs = L"",
                                                            const std::wstring& schema = L"") {
    svtest::WidgetEnvironment::Get().writeIdentity(kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    const svtest::WidgetEnvironment& env = svtest::WidgetEnvironment::Get();
    env.dir().mkdir("resources/assets");
    env.dir().mkdir("resources/styles");
    app.SetResourceDataPath(QString::fromStdString(env.dir().sub("resources")));
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    if (!cs.empty())
        config.coordSys = cs;
    config.schemaTemplateUri = schema;
    const QString path = QString::fromStdString(env.dir().sub("Town.sqlite"));
    EXPECT_TRUE(app.NewCityModel(config, path));
    auto document = std::make_unique<FeatureDocument>();
    document->model = std::make_shared<RecordingCity>();
    EXPECT_TRUE(document->model->OpenAt(path.toStdWString()));
    document->city = document->model;
    document->selection = std::make_shared<orv::SelectionSet>(document->model->Db());
    orv::SelectionSet* selection = document->selection.get();
    FeatureDocument* shown = document.get();
    QObject::connect(selection, &orv::SelectionSet::SelectionWillChange, shown,
                     &orv::OrvDocument::SelectionWillChange, Qt::DirectConnection);
    QObject::connect(selection, &orv::SelectionSet::SelectionChanged, shown,
                     &orv::OrvDocument::SelectionChanged, Qt::DirectConnection);
    app.active = shown;
    return document;
}

} // namespace fwtest
