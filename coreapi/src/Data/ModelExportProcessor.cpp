/*
 * Passes the generator's nested objects and meshes on to the exporter. setClass has to come before
 * the objects of a class, since it fixes the class id sent with them and restarts the nesting
 * depth at zero. BeginObject and EndObject share that depth to recognise the class's own bracket
 * and drop both halves of it.
 */
#include "Data/ModelExportProcessor.h"

#include "svfbx/ExportMesh.h"
#include "svfbx/FbxExporter.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"

namespace orv {
namespace api {

void ModelExportProcessor::setClass(std::int16_t classId, bool classNodes) {
    m_class = classId;
    m_classNodes = classNodes;
    m_depth = 0;
}

void ModelExportProcessor::BeginObject(const std::int64_t& id) {
    // Tested before the depth grows, while EndObject tests after it shrinks, so both see 0 for the
    // same outer bracket.
    const bool classNode = m_classNodes && m_depth == 0;
    ++m_depth;
    if (!classNode)
        m_exporter.BeginObject(m_class, id);
}

void ModelExportProcessor::EndObject() {
    // An end without a begin is ignored, which keeps the depth from going negative.
    if (m_depth == 0)
        return;
    --m_depth;
    const bool classNode = m_classNodes && m_depth == 0;
    if (!classNode)
        m_exporter.EndObject();
}

void ModelExportProcessor::AddMesh(ObjectLOD, const TriangleMesh* mesh,
                                   const EffectDefinition* material) {
    if (!mesh || mesh->positions.size() == 0)
        return;
    ExportMesh out;
    const std::uint32_t count = mesh->positions.size();
    out.positions.assign(mesh->positions.data(), mesh->positions.data() + count);
    // Normals and texture coordinates go out only when there is exactly one per position;
    // otherwise their arrays stay empty.
    if (mesh->normals.size() == count)
        out.normals.assign(mesh->normals.data(), mesh->normals.data() + count);
    if (mesh->texCoords[0].size() == count) {
        out.texCoords.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            out.texCoords.emplace_back(float(mesh->texCoords[0][i][0]),
                                       float(mesh->texCoords[0][i][1]));
    }
    out.indices.assign(mesh->indices.data(), mesh->indices.data() + mesh->indices.size());
    if (material) {
        const Color4B& c = material->diffuseColor;
        // Bytes become fractions of one: 255 gives 1.0 and 51 gives 0.2.
        out.diffuse = Vec<4, float>(c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f, c.a() / 255.0f);
        if (!material->textures.empty())
            out.texture = material->textures.front().fileLink;
    }
    m_exporter.AddMesh(out);
}

void ModelExportProcessor::AddInstanceMesh(ObjectLOD, const Mat<4, double>&, const wchar_t*) {}

std::wstring ModelExportProcessor::AddTextureFile(const wchar_t*, const std::shared_ptr<IImage>&,
                                                  int) {
    return std::wstring();
}

} // namespace api
} // namespace orv
