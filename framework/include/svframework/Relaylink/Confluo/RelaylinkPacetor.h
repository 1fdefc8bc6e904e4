/*
 * Declares paired encode and decode calls, plus a matches test, for a message in each direction
 * between a DCC application and one peer. The classes hold no state: each call gets its document
 * as an int, and decode hands the fields back through references.
 */
#pragma once

// The two messages exchanged with the Pacetor peer (the rules in RelaylinkDCC.h).

#include "svframework/Relaylink/Confluo/RelaylinkTypes.h"
#include "svframework/SvFrameworkExport.h"

#include <string>

namespace Confluo {

// "RelaylinkPacetorSend", version "1.0".
class SVFRAMEWORK_EXPORT RelaylinkDCCToPacetorMessage {
public:
    // Both paths are plain const char*, so swapping them still compiles: the FBX file goes before
    // the action, the scene path after it.
    static void encode(int document, TargetScene targetScene, const char* fbxFilePath,
                       ObjectAction objectAction, const char* dccScenePath);
    static bool decode(int document, TargetScene& targetScene, std::string& fbxFilePath,
                       ObjectAction& objectAction, std::string& dccScenePath);
    static bool matches(int document);

private:
    RelaylinkDCCToPacetorMessage() = delete;
};

// "RelaylinkPacetorSendToDCC", version "1.0".
class SVFRAMEWORK_EXPORT RelaylinkPacetorToDCCMessage {
public:
    static void encode(int document, TargetScene targetScene, const char* fbxFilePath,
                       ObjectAction objectAction, const char* pacetorScenePath);
    // Has the same parameter types as the other message's decode, so the compiler cannot catch a
    // call to the wrong class.
    static bool decode(int document, TargetScene& targetScene, std::string& fbxFilePath,
                       ObjectAction& objectAction, std::string& pacetorScenePath);
    static bool matches(int document);

private:
    RelaylinkPacetorToDCCMessage() = delete;
};

} // namespace Confluo
