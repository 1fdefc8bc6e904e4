/*
 * Converts two messages between field values and documents, one from the DCC to Glazeworth and one
 * for the way back. Each has a template with its field list, run by encode with the caller's
 * values and by decode with the caller's output variables. The matches functions use the same kind
 * constants as the coding, so a receiver can find out which of the two a document holds before
 * decoding it.
 */
#include "svframework/Relaylink/Confluo/RelaylinkGlazeworth.h"

#include "MessageCoding.h"

namespace Confluo {

namespace {

const coding::Kind kDCCToGlazeworth = {
    "RelaylinkGlazeworthSend",
    "1.0",
    "CflRelaylinkGlazeworth",
    false,
    "Confluo::RelaylinkDCCToGlazeworthMessage::encode",
    "Confluo::RelaylinkDCCToGlazeworthMessage::decode",
    "Confluo::RelaylinkDCCToGlazeworthMessage::`anonymous-namespace'::transcode"};

// Shares its third string with kDCCToGlazeworth but has a first string of its own and true in
// fourth place. Encode, decode and matches of this direction must go on using the same constant.
const coding::Kind kGlazeworthToDCC = {
    "RelaylinkGlazeworthSendToDCC",
    "1.0",
    "CflRelaylinkGlazeworth",
    true,
    "Confluo::RelaylinkGlazeworthToDCCMessage::encode",
    "Confluo::RelaylinkGlazeworthToDCCMessage::decode",
    "Confluo::RelaylinkGlazeworthToDCCMessage::`anonymous-namespace'::transcode"};

// These are the same four attributes as in the DCC to DCC message. The field list alone therefore
// does not tell the two apart; the kind passed beside it does.
template <class Coder, class Scene, class Text, class Action>
void transcodeDCCToGlazeworth(Coder& coder, Scene& targetScene, Text& fbxFilePath,
                              Action& objectAction, Text& dccScenePath) {
    coder.attribute("TargetScene", targetScene);
    coder.attribute("FbxFilePath", fbxFilePath);
    coder.attribute("ObjectAction", objectAction);
    coder.attribute("DCCSenePath", dccScenePath);
}

// The way back adds AspectsToUpdate and carries the Glazeworth scene path in place of the DCC one.
// Aspects is a type parameter of its own, so the coder receives the enclosing message's type
// unchanged, by reference, in both directions.
template <class Coder, class Scene, class Text, class Action, class Aspects>
void transcodeGlazeworthToDCC(Coder& coder, Scene& targetScene, Text& fbxFilePath,
                              Action& objectAction, Aspects& aspectsToUpdate,
                              Text& glazeworthScenePath) {
    coder.attribute("TargetScene", targetScene);
    coder.attribute("FbxFilePath", fbxFilePath);
    coder.attribute("ObjectAction", objectAction);
    coder.attribute("AspectsToUpdate", aspectsToUpdate);
    coder.attribute("GlazeworthScenePath", glazeworthScenePath);
}

} // namespace

void RelaylinkDCCToGlazeworthMessage::encode(int document, TargetScene targetScene,
                                             const char* fbxFilePath, ObjectAction objectAction,
                                             const char* dccScenePath) {
    coding::Encode(kDCCToGlazeworth, document, [&](coding::Encoder& coder) {
        transcodeDCCToGlazeworth(coder, targetScene, fbxFilePath, objectAction, dccScenePath);
    });
}

bool RelaylinkDCCToGlazeworthMessage::decode(int document, TargetScene& targetScene,
                                             std::string& fbxFilePath, ObjectAction& objectAction,
                                             std::string& dccScenePath) {
    // No field is required by the lambda: it gives true after the template has run, whatever the
    // values are.
    return coding::Decode(kDCCToGlazeworth, document, [&](coding::Decoder& coder) {
        transcodeDCCToGlazeworth(coder, targetScene, fbxFilePath, objectAction, dccScenePath);
        return true;
    });
}

bool RelaylinkDCCToGlazeworthMessage::matches(int document) {
    return coding::Matches(kDCCToGlazeworth, document);
}

void RelaylinkGlazeworthToDCCMessage::encode(int document, TargetScene targetScene,
                                             const char* fbxFilePath, ObjectAction objectAction,
                                             AspectsToUpdate aspectsToUpdate,
                                             const char* glazeworthScenePath) {
    coding::Encode(kGlazeworthToDCC, document, [&](coding::Encoder& coder) {
        transcodeGlazeworthToDCC(coder, targetScene, fbxFilePath, objectAction, aspectsToUpdate,
                                 glazeworthScenePath);
    });
}

bool RelaylinkGlazeworthToDCCMessage::decode(int document, TargetScene& targetScene,
                                             std::string& fbxFilePath, ObjectAction& objectAction,
                                             AspectsToUpdate& aspectsToUpdate,
                                             std::string& glazeworthScenePath) {
    // Outputs are filled one by one through the references, in the order of the template, with no
    // step that restores earlier values.
    return coding::Decode(kGlazeworthToDCC, document, [&](coding::Decoder& coder) {
        transcodeGlazeworthToDCC(coder, targetScene, fbxFilePath, objectAction, aspectsToUpdate,
                                 glazeworthScenePath);
        return true;
    });
}

bool RelaylinkGlazeworthToDCCMessage::matches(int document) {
    return coding::Matches(kGlazeworthToDCC, document);
}

} // namespace Confluo
