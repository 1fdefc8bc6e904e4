#pragma once

// The message a DCC application sends another DCC application: the FBX file that carries a
// model, where to load it and the sender's scene.
//
// Every message kind works on a hub XML document (cflhub/CflXml.h) that its caller owns:
// `encode` writes the message into an empty document; `decode` gives true and fills every
// output when the document holds a message of the kind with exactly its version, and false,
// with every output left as it was, otherwise; `matches` tells whether the document's root is
// the kind's with its version. All three leave the document's cursor at document level, so
// that several decoders can be tried on one document. Texts are UTF-8; a null text is written
// as the empty one. Unknown enumeration texts and missing attributes read as the defaults.

#include "svframework/Relaylink/Confluo/RelaylinkTypes.h"
#include "svframework/SvFrameworkExport.h"

#include <string>

namespace Confluo {

// "RelaylinkDCCSend", version "1.0".
class SVFRAMEWORK_EXPORT RelaylinkDCCToDCCMessage {
public:
    static void encode(int document, TargetScene targetScene, const char* fbxFilePath,
                       ObjectAction objectAction, const char* dccScenePath);
    static bool decode(int document, TargetScene& targetScene, std::string& fbxFilePath,
                       ObjectAction& objectAction, std::string& dccScenePath);
    static bool matches(int document);

private:
    RelaylinkDCCToDCCMessage() = delete;
};

} // namespace Confluo
