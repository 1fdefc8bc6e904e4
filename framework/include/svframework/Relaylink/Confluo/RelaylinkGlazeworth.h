/*
 * Declares one message for each direction of an FBX exchange with a single peer; both carry the
 * target scene, the file, the object action and the sender's scene path, and only the one coming
 * back adds the aspects to update.
 */
#pragma once

// The two messages exchanged with the Glazeworth peer (the rules in RelaylinkDCC.h).

#include "svframework/Relaylink/Confluo/RelaylinkTypes.h"
#include "svframework/SvFrameworkExport.h"

#include <string>

namespace Confluo {

// "RelaylinkGlazeworthSend", version "1.0".
class SVFRAMEWORK_EXPORT RelaylinkDCCToGlazeworthMessage {
public:
    // Both paths have the same type, so swapping them still compiles.
    static void encode(int document, TargetScene targetScene, const char* fbxFilePath,
                       ObjectAction objectAction, const char* dccScenePath);
    static bool decode(int document, TargetScene& targetScene, std::string& fbxFilePath,
                       ObjectAction& objectAction, std::string& dccScenePath);
    static bool matches(int document);

private:
    RelaylinkDCCToGlazeworthMessage() = delete;
};

// "RelaylinkGlazeworthSendToDCC", version "1.0".
class SVFRAMEWORK_EXPORT RelaylinkGlazeworthToDCCMessage {
public:
    static void encode(int document, TargetScene targetScene, const char* fbxFilePath,
                       ObjectAction objectAction, AspectsToUpdate aspectsToUpdate,
                       const char* glazeworthScenePath);
    static bool decode(int document, TargetScene& targetScene, std::string& fbxFilePath,
                       ObjectAction& objectAction, AspectsToUpdate& aspectsToUpdate,
                       std::string& glazeworthScenePath);
    // Both kinds have version "1.0", so the root's name alone tells them apart and a document
    // matches at most one.
    static bool matches(int document);

private:
    RelaylinkGlazeworthToDCCMessage() = delete;
};

} // namespace Confluo
