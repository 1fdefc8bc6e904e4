#pragma once

#include "townweave/IModelProcessor.h"

#include <cstdint>

namespace orv {

class FbxExporter;

namespace api {

// Hands what the city-object generator makes to the model-file writers. The export drives the
// generator one class at a time and tells this processor which class runs, because the
// objects the generator opens carry only feature ids. The generator's own model brackets are
// left out: the export opens and closes the model once around all classes.
class ModelExportProcessor : public Townweave::IModelProcessor {
public:
    explicit ModelExportProcessor(FbxExporter& exporter) : m_exporter(exporter) {}

    // `classNodes`: the generator opens one object for the class around its objects (the
    // generation by classes does); that object is not a feature and is left out.
    void setClass(std::int16_t classId, bool classNodes);

    void BeginModel() override {}
    void BeginObject(const std::int64_t& id) override;
    void AddMesh(ObjectLOD lod, const TriangleMesh* mesh,
                 const EffectDefinition* material) override;
    // Instanced library models are not written: they are files of their own.
    void AddInstanceMesh(ObjectLOD lod, const Mat<4, double>& placement,
                         const wchar_t* modelName) override;
    // Keeps nothing: the writers look texture names up in the search folders.
    std::wstring AddTextureFile(const wchar_t* name, const std::shared_ptr<IImage>& image,
                                int kind) override;
    void EndObject() override;
    void EndModel() override {}
    int CurrentLevel() const override { return m_depth; }

private:
    FbxExporter& m_exporter;
    std::int16_t m_class = -1;
    bool m_classNodes = false;
    int m_depth = 0;
};

} // namespace api
} // namespace orv
