/*
 * Writes two messages to documents and reads them back, one from the DCC to Brume and one for the
 * way back. Each message has a single template that lists its fields, and encode and decode both
 * run it, with an Encoder or a Decoder as the coder, which keeps keys and nesting equal on both
 * sides. One kind constant per message is shared by its encode, decode and matches, so a document
 * can be tested with matches before it is decoded.
 */
#include "svframework/Relaylink/Confluo/RelaylinkBrume.h"

#include "MessageCoding.h"

namespace Confluo {

namespace {

const coding::Kind kDCCToBrume = {
    "RelaylinkBrumeSend",
    "1.0",
    "CflRelaylinkBrume",
    false,
    "Confluo::RelaylinkDCCToBrumeMessage::encode",
    "Confluo::RelaylinkDCCToBrumeMessage::decode",
    "Confluo::RelaylinkDCCToBrumeMessage::`anonymous-namespace'::transcode"};

// Kept apart from kDCCToBrume, with its own first string and "1.1" where the other has "1.0", so
// one direction can change without touching the other.
const coding::Kind kBrumeToDCC = {
    "RelaylinkBrumeSendToDCC",
    "1.1",
    "CflRelaylinkBrume",
    true,
    "Confluo::RelaylinkBrumeToDCCMessage::encode",
    "Confluo::RelaylinkBrumeToDCCMessage::decode",
    "Confluo::RelaylinkBrumeToDCCMessage::`anonymous-namespace'::transcode"};

// Deduction lets one body serve both directions. In encode, Text becomes const char* and Names a
// const vector; in decode they become std::string and a plain vector that can be filled. The Text
// parameters share one type, so a call that mixes const char* and std::string does not compile.
template <class Coder, class Scene, class Text, class Names, class Action>
void transcodeDCCToBrume(Coder& coder, Scene& targetScene, Text& fbxFilePath,
                         Names& objectsToFullyUpdate, Action& objectAction, Text& camera,
                         Text& cacheFileNamePattern, Text& cacheDir, Text& dccScenePath) {
    coder.attribute("TargetScene", targetScene);
    coder.attribute("FbxFilePath", fbxFilePath);
    coder.list("ObjectsToFullyUpdate", "Name", objectsToFullyUpdate,
               [](Coder& entry, auto& name) { entry.text(name); });
    coder.attribute("ObjectAction", objectAction);
    coder.attribute("Camera", camera);
    coder.attribute("CacheFileNamePattern", cacheFileNamePattern);
    coder.attribute("CacheDir", cacheDir);
    // The key is part of the document format: changing its spelling would break the exchange with
    // a peer that still uses this one.
    coder.attribute("DCCSenePath", dccScenePath);
}

// Gives whether the message holds any cache.
template <class Coder, class Particles, class Geometries, class Scene, class Text, class Action,
          class Up>
bool transcodeBrumeToDCC(Coder& coder, Particles& particleCaches, Geometries& geometryCaches,
                         Scene& targetScene, Text& fbxFilePath, Action& objectAction, Up& upVector,
                         Text& vantrelScenePath) {
    coder.list("ParticleCaches", "Cache", particleCaches, [](Coder& entry, auto& cache) {
        entry.attribute("Name", cache.name);
        entry.attribute("Shape", cache.shape);
        entry.attribute("Path", cache.path);
        // The nine numbers go into a child of the Cache entry. The inner lambda captures by
        // reference because decode has to write into this very cache; values read into a copy
        // would be lost.
        entry.child("LocalTransform", [&](Coder& transform) {
            transform.number("Tx", cache.tx);
            transform.number("Ty", cache.ty);
            transform.number("Tz", cache.tz);
            transform.number("Rx", cache.rx);
            transform.number("Ry", cache.ry);
            transform.number("Rz", cache.rz);
            transform.number("Sx", cache.sx);
            transform.number("Sy", cache.sy);
            transform.number("Sz", cache.sz);
        });
    });
    coder.list("GeometryCaches", "Cache", geometryCaches, [](Coder& entry, auto& cache) {
        entry.attribute("Name", cache.name);
        entry.attribute("Path", cache.path);
    });
    coder.attribute("TargetScene", targetScene);
    coder.attribute("FbxFilePath", fbxFilePath);
    coder.attribute("ObjectAction", objectAction);
    coder.attribute("UpVector", upVector);
    coder.attribute("VantrelScenePath", vantrelScenePath);
    // Tested after the fields are coded, so in decode the lists are already filled, and other
    // outputs may be set even when the result is false. One entry in either list is enough: no
    // particle caches and one geometry cache give true.
    if (particleCaches.empty() && geometryCaches.empty()) {
        coding::TraceLine(coder.level(), "No cache objects.\n");
        return false;
    }
    return true;
}

} // namespace

void RelaylinkDCCToBrumeMessage::encode(int document, TargetScene targetScene,
                                        const char* fbxFilePath,
                                        const std::vector<std::string>& objectsToFullyUpdate,
                                        ObjectAction objectAction, const char* camera,
                                        const char* cacheFileNamePattern, const char* cacheDir,
                                        const char* dccScenePath) {
    coding::Encode(kDCCToBrume, document, [&](coding::Encoder& coder) {
        transcodeDCCToBrume(coder, targetScene, fbxFilePath, objectsToFullyUpdate, objectAction,
                            camera, cacheFileNamePattern, cacheDir, dccScenePath);
    });
}

bool RelaylinkDCCToBrumeMessage::decode(int document, TargetScene& targetScene,
                                        std::string& fbxFilePath,
                                        std::vector<std::string>& objectsToFullyUpdate,
                                        ObjectAction& objectAction, std::string& camera,
                                        std::string& cacheFileNamePattern, std::string& cacheDir,
                                        std::string& dccScenePath) {
    // The lambda gives true whatever was read, so an empty objectsToFullyUpdate is no reason for
    // it to refuse the message.
    return coding::Decode(kDCCToBrume, document, [&](coding::Decoder& coder) {
        transcodeDCCToBrume(coder, targetScene, fbxFilePath, objectsToFullyUpdate, objectAction,
                            camera, cacheFileNamePattern, cacheDir, dccScenePath);
        return true;
    });
}

bool RelaylinkDCCToBrumeMessage::matches(int document) {
    return coding::Matches(kDCCToBrume, document);
}

void RelaylinkBrumeToDCCMessage::encode(int document,
                                        const std::vector<ParticleCache>& particleCaches,
                                        const std::vector<GeometryCache>& geometryCaches,
                                        TargetScene targetScene, const char* fbxFilePath,
                                        ObjectAction objectAction, UpVectorType upVector,
                                        const char* vantrelScenePath) {
    // The template's result is dropped here: having no caches leads to a trace line but does not
    // stop the writing.
    coding::Encode(kBrumeToDCC, document, [&](coding::Encoder& coder) {
        transcodeBrumeToDCC(coder, particleCaches, geometryCaches, targetScene, fbxFilePath,
                            objectAction, upVector, vantrelScenePath);
    });
}

bool RelaylinkBrumeToDCCMessage::decode(int document, std::vector<ParticleCache>& particleCaches,
                                        std::vector<GeometryCache>& geometryCaches,
                                        TargetScene& targetScene, std::string& fbxFilePath,
                                        ObjectAction& objectAction, UpVectorType& upVector,
                                        std::string& vantrelScenePath) {
    // Hands the cache test to coding::Decode, so a document with neither kind of cache yields
    // false from the lambda. Go by the return value, not by whether targetScene or another output
    // has changed.
    return coding::Decode(kBrumeToDCC, document, [&](coding::Decoder& coder) {
        return transcodeBrumeToDCC(coder, particleCaches, geometryCaches, targetScene, fbxFilePath,
                                   objectAction, upVector, vantrelScenePath);
    });
}

bool RelaylinkBrumeToDCCMessage::matches(int document) {
    return coding::Matches(kBrumeToDCC, document);
}

} // namespace Confluo
