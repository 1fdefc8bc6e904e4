/*
 * Writes, reads and recognises the message that one DCC sends to another: a target scene, an
 * object action and two paths. Encode and decode run the same template, so a field added there
 * reaches both.
 */
#include "svframework/Relaylink/Confluo/RelaylinkDCC.h"

#include "MessageCoding.h"

namespace Confluo {

namespace {

const coding::Kind kDCCToDCC = {
    "RelaylinkDCCSend",
    "1.0",
    "CflRelaylinkDCC",
    false,
    "Confluo::RelaylinkDCCToDCCMessage::encode",
    "Confluo::RelaylinkDCCToDCCMessage::decode",
    "Confluo::RelaylinkDCCToDCCMessage::`anonymous-namespace'::transcode"};

// Text is const char* in encode and std::string in decode. Both paths must have the same type, or
// deduction fails.
template <class Coder, class Scene, class Text, class Action>
void transcodeDCCToDCC(Coder& coder, Scene& targetScene, Text& fbxFilePath, Action& objectAction,
                       Text& dccScenePath) {
    coder.attribute("TargetScene", targetScene);
    coder.attribute("FbxFilePath", fbxFilePath);
    coder.attribute("ObjectAction", objectAction);
    coder.attribute("DCCSenePath", dccScenePath);
}

} // namespace

void RelaylinkDCCToDCCMessage::encode(int document, TargetScene targetScene,
                                      const char* fbxFilePath, ObjectAction objectAction,
                                      const char* dccScenePath) {
    coding::Encode(kDCCToDCC, document, [&](coding::Encoder& coder) {
        transcodeDCCToDCC(coder, targetScene, fbxFilePath, objectAction, dccScenePath);
    });
}

bool RelaylinkDCCToDCCMessage::decode(int document, TargetScene& targetScene,
                                      std::string& fbxFilePath, ObjectAction& objectAction,
                                      std::string& dccScenePath) {
    // The captured references let the Decoder write straight into the caller's variables. The
    // lambda itself sets no condition on the values, so it gives true even for empty paths.
    return coding::Decode(kDCCToDCC, document, [&](coding::Decoder& coder) {
        transcodeDCCToDCC(coder, targetScene, fbxFilePath, objectAction, dccScenePath);
        return true;
    });
}

bool RelaylinkDCCToDCCMessage::matches(int document) {
    return coding::Matches(kDCCToDCC, document);
}

} // namespace Confluo
