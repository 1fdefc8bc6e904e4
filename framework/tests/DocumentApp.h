#pragma once

// The framework tests' application with an active document the test chooses, and a document
// that shows the model the test gives it.

#include <memory>
#include <string>
#include <utility>

#include "FrameworkTestApp.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"

namespace fwtest {

// A model whose data folder is the given one, and nothing more.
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

class DocumentApp : public TestApp {
public:
    using TestApp::TestApp;
    orv::OrvDocument* active = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return active; }
    orv::OrvDocument* ActiveDocument() override { return active; }
};

} // namespace fwtest
