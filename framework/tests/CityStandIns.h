#pragma once

// A model that has only a data folder, and a document that shows the model it is given: the
// least the framework's style and content models need of an open model. Free of GoogleTest, so
// that benchmarks take them too.

#include <memory>
#include <string>
#include <utility>

#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"

namespace fwtest {

class FolderCity : public orv::ModelCity {
public:
    explicit FolderCity(std::wstring folder) : m_folder(std::move(folder)) {}
    bool getCityDataFolder(orv::IEnumerate<const wchar_t*>& sink) const override {
        sink.Enumerate(m_folder.c_str());
        return true;
    }

private:
    std::wstring m_folder;
};

class CityDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> city;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
};

} // namespace fwtest
