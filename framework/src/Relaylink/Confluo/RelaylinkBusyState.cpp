/*
 * Carries a single flag as the State attribute of a small document, with one kind shared by
 * writing, reading and recognition.
 */
#include "svframework/Relaylink/Confluo/RelaylinkBusyState.h"

#include "MessageCoding.h"

#include <string>

namespace Confluo {

namespace {

const coding::Kind kBusyState = {"RelaylinkBusyState", "1.0", nullptr, false, "", "", ""};

} // namespace

void RelaylinkBusyStateMessage::encode(int document, bool busy) {
    coding::Encode(kBusyState, document, [&](coding::Encoder& coder) {
        coder.attribute("State", busy ? "Busy" : "Ready");
    });
}

bool RelaylinkBusyStateMessage::decode(int document, bool& busy) {
    return coding::Decode(kBusyState, document, [&](coding::Decoder& coder) {
        std::string state;
        coder.attribute("State", state);
        // The comparison is exact: other text, or a state still empty because nothing was read,
        // counts as ready.
        busy = state == "Busy";
        return true;
    });
}

bool RelaylinkBusyStateMessage::matches(int document) {
    return coding::Matches(kBusyState, document);
}

} // namespace Confluo
