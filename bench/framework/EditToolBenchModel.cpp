#include "EditToolBenchModel.h"

#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"

namespace editbench {

namespace {

class CountingCity : public orv::ModelCity {
public:
    explicit CountingCity(int* runs) : m_runs(runs) {}
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
    void Generate(const Regions*, bool, bool) override {
        if (m_runs)
            ++*m_runs;
    }

private:
    int* m_runs;
};

class UngeneratedDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> counting;
    const std::shared_ptr<orv::ModelCity>& City() const override {
        return counting ? counting : OrvDocument::City();
    }
};

} // namespace

bool NewModel(orv::OrvApplication& app, const std::wstring& path) {
    orv::api::NewCityModelConfig config;
    config.name = L"Edit";
    config.coordSys = L"UTM84-32N";
    return app.NewCityModel(config, QString::fromStdWString(path)) != nullptr;
}

std::unique_ptr<orv::OrvDocument> OpenUngeneratedDocument(const std::wstring& path, int* runs) {
    auto document = std::make_unique<UngeneratedDocument>();
    document->setDeleteOnClose(false);
    if (!document->Open(QString::fromStdWString(path), QString()))
        return nullptr;
    auto city = std::make_shared<CountingCity>(runs);
    if (!city->OpenAt(path))
        return nullptr;
    document->counting = city;
    return document;
}

} // namespace editbench
