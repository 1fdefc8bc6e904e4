/*
 * Opens a real document whose city records requested generation runs instead of carrying them out.
 * The caller's vector must outlive the document.
 */
#include "RecordingDocument.h"

#include <string>

#include <gtest/gtest.h>

#include "svframework/Model/ModelCity.h"

namespace recording_document {

class RegionCity : public orv::ModelCity {
public:
    explicit RegionCity(std::vector<fwtest::RegionMap>* runs) : m_runs(runs) {}
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
    // Null regions are recorded as an empty map, so the run still counts; without a vector nothing
    // is recorded.
    void Generate(const Regions* regions, bool, bool) override {
        if (m_runs)
            m_runs->push_back(regions ? *regions : Regions());
    }

private:
    std::vector<fwtest::RegionMap>* m_runs;
};

class RecordingDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> recording;
    // Until recording is set, the document's own city is returned, which covers the time during
    // Open.
    const std::shared_ptr<orv::ModelCity>& City() const override {
        return recording ? recording : OrvDocument::City();
    }
};

} // namespace recording_document

namespace fwtest {

std::unique_ptr<orv::OrvDocument> OpenRecordingDocument(const QString& path,
                                                        std::vector<RegionMap>* runs) {
    auto document = std::make_unique<recording_document::RecordingDocument>();
    document->setDeleteOnClose(false);
    EXPECT_TRUE(document->Open(path, QString()));
    // A second city on the same path, put in place only after the document has opened.
    auto city = std::make_shared<recording_document::RegionCity>(runs);
    EXPECT_TRUE(city->OpenAt(path.toStdWString()));
    document->recording = city;
    return document;
}

} // namespace fwtest
