#pragma once

// The two messages exchanged with the Brume node system of the Vantrel peer (the rules in
// RelaylinkDCC.h).

#include "svframework/Relaylink/Confluo/RelaylinkTypes.h"
#include "svframework/SvFrameworkExport.h"

#include <string>
#include <vector>

namespace Confluo {

// "RelaylinkBrumeSend", version "1.0": an FBX file, the objects in it to update fully, the
// camera, and the folder and file-name pattern of the caches.
class SVFRAMEWORK_EXPORT RelaylinkDCCToBrumeMessage {
public:
    static void encode(int document, TargetScene targetScene, const char* fbxFilePath,
                       const std::vector<std::string>& objectsToFullyUpdate,
                       ObjectAction objectAction, const char* camera,
                       const char* cacheFileNamePattern, const char* cacheDir,
                       const char* dccScenePath);
    // A message without the list of objects leaves the caller's list as it was.
    static bool decode(int document, TargetScene& targetScene, std::string& fbxFilePath,
                       std::vector<std::string>& objectsToFullyUpdate, ObjectAction& objectAction,
                       std::string& camera, std::string& cacheFileNamePattern,
                       std::string& cacheDir, std::string& dccScenePath);
    static bool matches(int document);

private:
    RelaylinkDCCToBrumeMessage() = delete;
};

// "RelaylinkBrumeSendToDCC", version "1.1": particle caches (emitter shape and local transform)
// and geometry caches by name and path.
class SVFRAMEWORK_EXPORT RelaylinkBrumeToDCCMessage {
public:
    struct ParticleCache {
        std::string name;
        ShapeType shape = ShapeType::Point;
        std::string path;
        // Translation, rotation and scaling.
        double tx = 0.0, ty = 0.0, tz = 0.0;
        double rx = 0.0, ry = 0.0, rz = 0.0;
        double sx = 0.0, sy = 0.0, sz = 0.0;
    };
    struct GeometryCache {
        std::string name;
        std::string path;
    };

    static void encode(int document, const std::vector<ParticleCache>& particleCaches,
                       const std::vector<GeometryCache>& geometryCaches, TargetScene targetScene,
                       const char* fbxFilePath, ObjectAction objectAction, UpVectorType upVector,
                       const char* vantrelScenePath);
    // Unlike the other kinds, a message that holds no cache at all gives false after every
    // output has been assigned.
    static bool decode(int document, std::vector<ParticleCache>& particleCaches,
                       std::vector<GeometryCache>& geometryCaches, TargetScene& targetScene,
                       std::string& fbxFilePath, ObjectAction& objectAction, UpVectorType& upVector,
                       std::string& vantrelScenePath);
    static bool matches(int document);

private:
    RelaylinkBrumeToDCCMessage() = delete;
};

} // namespace Confluo
