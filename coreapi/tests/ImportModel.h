/*
 * Holds one lazily built model for the whole program: the first Get creates it, later calls return
 * the same object, and a registered test environment drops it after the last test. Tests that use
 * it share one database, so rows written by one stay visible to the next. The readers load a
 * data-source row directly by its ID, and storedSettings also decodes the settings text into a
 * map, so a test compares what was stored and not what a configuration holds in memory.
 */
#pragma once

// A city model made through the application for the import-configuration tests, once per
// test program, with helpers to read a data-source record behind the configurations' back.

#include "ApiTestSupport.h"

#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/DataImportConfig.h"

#include "svcore/runtime/PropertyBag.h"
#include "svdata/DataSource.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace apitest {

class ImportModel {
public:
    static ImportModel& Get() {
        if (!s_model)
            s_model.reset(new ImportModel);
        return *s_model;
    }
    static void Release() { s_model.reset(); }

    RecordingModel& model() { return *m_model; }
    const std::shared_ptr<orv::Database>& db() { return m_model->Db(); }
    Installation& installation() { return m_installation; }
    // The model database file and its write-ahead log, as bytes.
    std::string fileBytes() {
        // In write-ahead mode SQLite can leave a committed change in the -wal file until a
        // checkpoint, so the main file alone could look unchanged after a write.
        return svtest::ReadText(m_installation.dir().sub("imports.sqlite")) +
               svtest::ReadText(m_installation.dir().sub("imports.sqlite-wal"));
    }

    // The stored settings of a record as keys and values.
    std::map<std::wstring, std::wstring> storedSettings(std::int64_t id) {
        orv::DataSource ds(db());
        ds.queryAndRead(id);
        orv::PropertyBag bag;
        orv::PropertyBag::Decode(ds.getStringValue(orv::DataSource::Config), bag);
        std::map<std::wstring, std::wstring> out;
        struct Keys : orv::IEnumerate<const wchar_t*> {
            std::vector<std::wstring> keys;
            bool Enumerate(const wchar_t* const& key) override {
                keys.push_back(key);
                return true;
            }
        } keys;
        bag.GetKeys(keys);
        for (const std::wstring& key : keys.keys) {
            std::wstring value;
            bag.GetValue(key.c_str(), value);
            out[key] = value;
        }
        return out;
    }
    std::wstring storedText(std::int64_t id, const wchar_t* column) {
        orv::DataSource ds(db());
        ds.queryAndRead(id);
        return ds.getStringValue(column);
    }

private:
    ImportModel() {
        orv::api::NewCityModelConfig config;
        config.name = L"Imports";
        config.coordSys = L"UTM84-32N";
        m_model = std::dynamic_pointer_cast<RecordingModel>(m_installation.app->newCityModel(
            config, m_installation.path("imports.sqlite").c_str(), nullptr));
        if (!m_model)
            ADD_FAILURE() << "the import model could not be made";
    }

    static inline std::unique_ptr<ImportModel> s_model;
    // Declared before the model, so it is constructed first and destroyed last; the model is made
    // through its application.
    Installation m_installation;
    std::shared_ptr<RecordingModel> m_model;
};

// Releasing in TearDown frees the model before static destruction begins, whose order across
// source files is not fixed.
class ImportModelRelease : public ::testing::Environment {
public:
    void TearDown() override { ImportModel::Release(); }
};

// Being inline, this registers the environment once however many sources include the header.
// GoogleTest takes ownership of the object.
inline ::testing::Environment* const kImportModelRelease =
    ::testing::AddGlobalTestEnvironment(new ImportModelRelease);

// The names a sink receives.
inline std::vector<std::wstring>
Names(const std::function<void(orv::IEnumerate<const wchar_t*>&)>& producer) {
    Collect<std::wstring> names;
    struct Adapter : orv::IEnumerate<const wchar_t*> {
        Collect<std::wstring>* out;
        bool Enumerate(const wchar_t* const& text) override {
            return out->Enumerate(text ? text : L"");
        }
    } adapter;
    adapter.out = &names;
    producer(adapter);
    return names.items;
}

} // namespace apitest
