#pragma once

#include <memory>
#include <string>

#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"

// A model opened straight from its file and shown by a document with nothing else: what tests
// of scripts, tool tips and imports need of an open model, without a view or generation.
namespace apptest {

class OpenedCity : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }

protected:
    void generateCity(const std::shared_ptr<orv::GenerationContext>&, bool) override {}
    void refreshCity(orv::IGenerationView*, const Regions&) override {}
};

class OpenedCityDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> city;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
};

} // namespace apptest
