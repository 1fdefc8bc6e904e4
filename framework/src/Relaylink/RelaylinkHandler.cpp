/*
 * Public face of the link to peer programs: the methods pass their arguments straight to the Impl
 * object, which does the work. An instance comes from create(), which yields one only when the hub
 * knows the running program, so callers must be ready for null.
 */
#include "svframework/Relaylink/RelaylinkHandler.h"

#include "RelaylinkHandlerImpl.h"

#include "svframework/Relaylink/HubRegistrationFile.h"

#include <utility>

namespace orv {

RelaylinkHandler::RelaylinkHandler(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl type, which this file
// includes.
RelaylinkHandler::~RelaylinkHandler() = default;

std::unique_ptr<RelaylinkHandler> RelaylinkHandler::create() {
    // Comes before the check, so the file is attempted even when null is returned below.
    writeHubRegistrationFile();
    auto impl = std::make_unique<Impl>();
    if (!impl->isRegistered())
        return nullptr;
    return std::unique_ptr<RelaylinkHandler>(new RelaylinkHandler(std::move(impl)));
}

void RelaylinkHandler::getAvailableApplications(IEnumerate<const wchar_t*>& sink) const {
    m_impl->getAvailableApplications(sink);
}

bool RelaylinkHandler::isAvailable(const wchar_t* name) const {
    return m_impl->isAvailable(name);
}

bool RelaylinkHandler::sendModel(const wchar_t* application, const wchar_t* fbxPath,
                                 bool newScene) {
    return m_impl->sendModel(application, fbxPath, newScene);
}

bool RelaylinkHandler::raiseApplicationWindow(const wchar_t* application) {
    return m_impl->raiseApplicationWindow(application);
}

void RelaylinkHandler::addUpdateModelCallback(UpdateModelCallback callback) {
    m_impl->addUpdateModelCallback(callback);
}

void RelaylinkHandler::removeUpdateModelCallback(UpdateModelCallback callback) {
    m_impl->removeUpdateModelCallback(callback);
}

void RelaylinkHandler::dispatch() {
    m_impl->dispatchMessages();
}

} // namespace orv
