/*
 * Gathers the meshes of a model into an ExportScene, grouped by class and object, and writes them
 * at the end as DXF or FBX, depending on the target file's extension. The expected order is
 * BeginModel, then BeginObject, AddMesh and EndObject for the objects, then EndModel. The file is
 * written in EndModel; until then the scene is held in memory.
 */
#include "svfbx/FbxExporter.h"

#include "AssimpFbxWriter.h"
#include "svfbx/DxfWriter.h"
#include "svfbx/ExportScene.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"

namespace orv {

struct FbxExporter::Impl {
    FbxExportConfig config;
    ExportScene scene;
    int depth = 0;
    // Where the meshes of the open outermost object go; null outside objects.
    ExportScene::Object* current = nullptr;
};

FbxExporter::FbxExporter(const FbxExportConfig& config) : m_impl(new Impl) {
    m_impl->config = config;
}

FbxExporter::~FbxExporter() = default;

const FbxExportConfig& FbxExporter::config() const {
    return m_impl->config;
}

const ExportScene& FbxExporter::scene() const {
    return m_impl->scene;
}

bool FbxExporter::writesDxf() const {
    return File::IsExtensionName(m_impl->config.targetFile.c_str(), L"dxf", true);
}

void FbxExporter::BeginModel() {
    m_impl->scene = ExportScene();
    m_impl->depth = 0;
    m_impl->current = nullptr;
}

void FbxExporter::BeginObject(std::int16_t classId, std::int64_t id) {
    // A nested object opens nothing of its own: its meshes go to the outermost object, whose class
    // and id count.
    if (m_impl->depth++ > 0)
        return;
    std::vector<ExportScene::ClassGroup>& classes = m_impl->scene.classes;
    ExportScene::ClassGroup* group = nullptr;
    for (ExportScene::ClassGroup& c : classes)
        if (c.classId == classId)
            group = &c;
    if (!group) {
        classes.emplace_back();
        group = &classes.back();
        group->classId = classId;
        auto name = m_impl->config.classNames.find(classId);
        if (name != m_impl->config.classNames.end())
            group->name = name->second;
    }
    group->objects.emplace_back();
    group->objects.back().id = id;
    // The pointer stays valid while the object is open, because nested calls return before the
    // vectors can grow.
    m_impl->current = &group->objects.back();
}

void FbxExporter::AddMesh(const ExportMesh& mesh) {
    if (!m_impl->current || mesh.triangleCount() == 0)
        return;
    m_impl->current->meshes.push_back(mesh);
    ExportMesh& added = m_impl->current->meshes.back();
    const Vec<3, double>& offset = m_impl->config.offset;
    // The stored copy is shifted, in double precision, and the caller's mesh stays as it is.
    for (Vec<3, double>& p : added.positions)
        p = Vec<3, double>(p[0] - offset[0], p[1] - offset[1], p[2] - offset[2]);
}

void FbxExporter::EndObject() {
    // An end without a begin is ignored, which keeps the depth from going below zero.
    if (m_impl->depth == 0)
        return;
    if (--m_impl->depth == 0)
        m_impl->current = nullptr;
}

bool FbxExporter::EndModel() {
    m_impl->depth = 0;
    m_impl->current = nullptr;
    const std::wstring& path = m_impl->config.targetFile;
    if (path.empty()) {
        ORV_LOG_ERROR("3D model export: no target file.");
        return false;
    }
    if (writesDxf())
        return DxfWriter::Write(m_impl->scene, path);
    return AssimpFbxWriter::Write(m_impl->scene, m_impl->config);
}

} // namespace orv
