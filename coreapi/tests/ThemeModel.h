#pragma once

// A model holding the data sets of the theme tests, one feature class each, made once per
// test program. Every test empties the process-wide value cache first (it is keyed by class
// id only, and other tests use other models).

#include "ApiTestSupport.h"

#include "svcoreapi/Theming/ThemingFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace apitest {

// A generation-layer record showing the classes (in ThemeModelLayers.cpp: the layer header
// cannot share a file with the object-identity header, both define the invalid layer id).
void AddLayer(const std::shared_ptr<orv::Database>& db, const std::vector<short>& classIds);

class ThemeModel {
public:
    static ThemeModel& Get() {
        if (!s_model)
            s_model.reset(new ThemeModel);
        return *s_model;
    }
    static void Release() { s_model.reset(); }

    const std::shared_ptr<orv::Database>& db() const { return m_db; }

    // Adds one feature of `cls` with the given values (absent optionals stay null); the
    // footprint is a unit square at (x, 0).
    std::int64_t add(const std::wstring& cls,
                     const std::vector<std::pair<const wchar_t*, std::optional<double>>>& values,
                     double x = 0, const wchar_t* name = nullptr) {
        orv::CityObject o(m_db, cls);
        o.clearValues();
        for (const auto& [column, value] : values) {
            if (value)
                o.setValue(column, *value);
            else
                o.setNull(column);
        }
        if (name)
            o.setValue(orv::DatabaseObject::_Name, name);
        o.setGeometry(orv::FgfWriter::Rectangle(Box(x, 0, x + 1, 1)));
        std::int64_t id = 0;
        o.insert(&id);
        return id;
    }
    std::int64_t addText(const std::wstring& cls, const wchar_t* column, const wchar_t* text) {
        orv::CityObject o(m_db, cls);
        o.clearValues();
        if (text)
            o.setValue(column, text);
        else
            o.setNull(column);
        std::int64_t id = 0;
        o.insert(&id);
        return id;
    }

    // Values of the random data set (Coverages._Area), in insertion order.
    const std::vector<double>& randomAreas() const { return m_random; }

private:
    ThemeModel() : m_dir("svcoreapi-themes") {
        m_db = std::make_shared<orv::Database>();
        if (!m_db->Create(m_dir.wsub("themes.sqlite"), L"UTM84-32N", L"")) {
            ADD_FAILURE() << "the theme model could not be made";
            return;
        }
        orv::DatabaseObject bulk(m_db, L"Barriers");
        bulk.beginBulk();
        // Barriers._Height: 1 to 10 (quantiles).
        for (int v = 1; v <= 10; ++v)
            add(L"Barriers", {{L"_Height", v}}, v);
        // CityFurniture._Height: 0, 25, 50, 75, 100 (equal intervals).
        for (int v : {100, 0, 50, 25, 75})
            add(L"CityFurniture", {{L"_Height", v}}, v);
        // Forests._TreeHeight: 1, 2, 3, 10, 11, 12 (natural breaks) and one null.
        for (int v : {12, 1, 10, 3, 2, 11})
            add(L"Forests", {{L"_TreeHeight", v}}, v);
        add(L"Forests", {{L"_TreeHeight", std::nullopt}}, 20);
        // Pipelines._Diameter: -1000 to -1 and 1 to 1000 by powers of ten (logarithm).
        for (double v : {-1000.0, -100.0, -10.0, -1.0, 1.0, 10.0, 100.0, 1000.0})
            add(L"Pipelines", {{L"_Diameter", v}}, v);
        // Water._Depth: 40, 50, 60 (mean 50, standard deviation 10).
        for (int v : {40, 50, 60})
            add(L"Water", {{L"_Depth", v}}, v);
        // Roads._RoadClass: C, A, B (individual texts); Roads._Lanes: 2, 1, null.
        addText(L"Roads", L"_RoadClass", L"C");
        addText(L"Roads", L"_RoadClass", L"A");
        addText(L"Roads", L"_RoadClass", L"B");
        add(L"Railways", {{L"_Width", 2}}, 0);
        add(L"Railways", {{L"_Width", 1}}, 1);
        add(L"Railways", {{L"_Width", std::nullopt}}, 2);
        // Coverages._Area: 300 distinct pseudo-random values below 1000 (natural breaks against the
        // tests' own implementation).
        std::uint64_t state = 12345;
        for (int i = 0; i < 300; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double v = static_cast<double>((state >> 40) % 1000000) / 1000.0 + i * 1e-7;
            m_random.push_back(v);
            add(L"Coverages", {{L"_Area", v}}, i);
        }
        // Buildings: heights 5, 20, 15 named H5, H20, H15.
        add(L"Buildings", {{L"_Height", 5}}, 0, L"H5");
        add(L"Buildings", {{L"_Height", 20}}, 2, L"H20");
        add(L"Buildings", {{L"_Height", 15}}, 4, L"H15");
        bulk.endBulk();
        // Generation layers: one with the buildings and the barriers, one with the buildings.
        AddLayer(m_db, {m_db->GetClassID(L"Buildings"), m_db->GetClassID(L"Barriers")});
        AddLayer(m_db, {m_db->GetClassID(L"Buildings")});
    }

    static inline std::unique_ptr<ThemeModel> s_model;
    svtest::TempDir m_dir;
    std::shared_ptr<orv::Database> m_db;
    std::vector<double> m_random;
};

class ThemeModelRelease : public ::testing::Environment {
public:
    void TearDown() override { ThemeModel::Release(); }
};

inline ::testing::Environment* const kThemeModelRelease =
    ::testing::AddGlobalTestEnvironment(new ThemeModelRelease);

} // namespace apitest
