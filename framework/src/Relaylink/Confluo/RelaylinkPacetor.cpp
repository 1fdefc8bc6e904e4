/*
 * Turns the fields of the messages exchanged with Pacetor into hub documents and back, one message
 * class for each direction. Each direction has a constant that identifies its kind of document and
 * a template that lists its attributes. Encoding and decoding run the same template with a
 * different coder, so the two sides stay in step. The caller creates the document and passes its
 * id; the classes themselves keep no state.
 */
#include "svframework/Relaylink/Confluo/RelaylinkPacetor.h"

#include "MessageCoding.h"

namespace Confluo {

namespace {

// The encode, decode and matches methods of this direction all pass this one object, so what is
// written is also what is recognised on the way back.
const coding::Kind kDCCToPacetor = {
    "RelaylinkPacetorSend",
    "1.0",
    "CflRelaylinkPacetor",
    false,
    "Confluo::RelaylinkDCCToPacetorMessage::encode",
    "Confluo::RelaylinkDCCToPacetorMessage::decode",
    "Confluo::RelaylinkDCCToPacetorMessage::`anonymous-namespace'::transcode"};

const coding::Kind kPacetorToDCC = {
    "RelaylinkPacetorSendToDCC",
    "1.0",
    "CflRelaylinkPacetor",
    true,
    "Confluo::RelaylinkPacetorToDCCMessage::encode",
    "Confluo::RelaylinkPacetorToDCCMessage::decode",
    "Confluo::RelaylinkPacetorToDCCMessage::`anonymous-namespace'::transcode"};

// One attribute list for both directions: an Encoder takes the values from the arguments, a
// Decoder fills them in. Both paths share the type Text, so a caller must pass two const char* or
// two std::string, not a mix.
template <class Coder, class Scene, class Text, class Action>
void transcodeDCCToPacetor(Coder& coder, Scene& targetScene, Text& fbxFilePath,
                           Action& objectAction, Text& dccScenePath) {
    // The attribute names are the contract with the peer program: change one here and documents
    // from a peer that keeps the old name no longer fit.
    coder.attribute("TargetScene", targetScene);
    coder.attribute("FbxFilePath", fbxFilePath);
    coder.attribute("ObjectAction", objectAction);
    coder.attribute("DCCSenePath", dccScenePath);
}

template <class Coder, class Scene, class Text, class Action>
void transcodePacetorToDCC(Coder& coder, Scene& targetScene, Text& fbxFilePath,
                           Action& objectAction, Text& pacetorScenePath) {
    coder.attribute("TargetScene", targetScene);
    coder.attribute("FbxFilePath", fbxFilePath);
    coder.attribute("ObjectAction", objectAction);
    coder.attribute("PacetorScenePath", pacetorScenePath);
}

} // namespace

void RelaylinkDCCToPacetorMessage::encode(int document, TargetScene targetScene,
                                          const char* fbxFilePath, ObjectAction objectAction,
                                          const char* dccScenePath) {
    coding::Encode(kDCCToPacetor, document, [&](coding::Encoder& coder) {
        transcodeDCCToPacetor(coder, targetScene, fbxFilePath, objectAction, dccScenePath);
    });
}

bool RelaylinkDCCToPacetorMessage::decode(int document, TargetScene& targetScene,
                                          std::string& fbxFilePath, ObjectAction& objectAction,
                                          std::string& dccScenePath) {
    return coding::Decode(kDCCToPacetor, document, [&](coding::Decoder& coder) {
        // The arguments are the caller's own variables, captured by reference, so the decoded
        // values land there directly.
        transcodeDCCToPacetor(coder, targetScene, fbxFilePath, objectAction, dccScenePath);
        return true;
    });
}

bool RelaylinkDCCToPacetorMessage::matches(int document) {
    return coding::Matches(kDCCToPacetor, document);
}

void RelaylinkPacetorToDCCMessage::encode(int document, TargetScene targetScene,
                                          const char* fbxFilePath, ObjectAction objectAction,
                                          const char* pacetorScenePath) {
    coding::Encode(kPacetorToDCC, document, [&](coding::Encoder& coder) {
        transcodePacetorToDCC(coder, targetScene, fbxFilePath, objectAction, pacetorScenePath);
    });
}

bool RelaylinkPacetorToDCCMessage::decode(int document, TargetScene& targetScene,
                                          std::string& fbxFilePath, ObjectAction& objectAction,
                                          std::string& pacetorScenePath) {
    return coding::Decode(kPacetorToDCC, document, [&](coding::Decoder& coder) {
        transcodePacetorToDCC(coder, targetScene, fbxFilePath, objectAction, pacetorScenePath);
        // The lambda adds no check of its own on the values, such as an empty path.
        return true;
    });
}

bool RelaylinkPacetorToDCCMessage::matches(int document) {
    return coding::Matches(kPacetorToDCC, document);
}

} // namespace Confluo
