#include "svframework/Relaylink/RelaylinkHandler.h"

namespace orv {

RelaylinkHandler::~RelaylinkHandler() = default;

std::unique_ptr<RelaylinkHandler> RelaylinkHandler::create() {
    return nullptr;
}

void RelaylinkHandler::dispatch() {}

} // namespace orv
