#pragma once

// A model with six buildings (ids 1 to 6, footprint i: x from 10i to 10i + 5, y 0 to 5, height
// 10i, named "B<i>") and two markups, made once per test program and shared read-only.

#include "ApiTestSupport.h"

#include "svdata/Database.h"

#include <gtest/gtest.h>

#include <memory>

namespace apitest {

class SharedModel {
public:
    static SharedModel& Get() {
        if (!s_model)
            s_model.reset(new SharedModel);
        return *s_model;
    }
    // Called when the test program ends, before this thread's pooled connections go.
    static void Release() { s_model.reset(); }
    const std::shared_ptr<orv::Database>& db() const { return m_db; }
    std::int16_t buildings() const { return m_db->GetClassID(L"Buildings"); }
    std::int16_t markups() const { return m_db->GetClassID(L"Markups"); }

private:
    friend std::default_delete<SharedModel>;
    SharedModel() : m_dir("svcoreapi-model") {
        m_db = std::make_shared<orv::Database>();
        if (!m_db->Create(m_dir.wsub("shared.sqlite"), L"UTM84-32N", L"")) {
            ADD_FAILURE() << "the shared model could not be made";
            return;
        }
        for (int i = 1; i <= 6; ++i)
            AddBuilding(m_db, Box(10 * i, 0, 10 * i + 5, 5), L"B" + std::to_wstring(i), 10.0 * i);
        for (int i = 1; i <= 2; ++i) {
            orv::CityObject markup(m_db, L"Markups");
            markup.clearValues();
            markup.setValue(orv::DatabaseObject::_Name, L"M" + std::to_wstring(i));
            markup.setGeometry(orv::FgfWriter::Rectangle(Box(0, 10 * i, 5, 10 * i + 5)));
            markup.insert(nullptr);
        }
    }
    static inline std::unique_ptr<SharedModel> s_model;
    svtest::TempDir m_dir;
    std::shared_ptr<orv::Database> m_db;
};

class SharedModelRelease : public ::testing::Environment {
public:
    void TearDown() override { SharedModel::Release(); }
};

inline ::testing::Environment* const kSharedModelRelease =
    ::testing::AddGlobalTestEnvironment(new SharedModelRelease);

} // namespace apitest
