#pragma once

#include "svframework/Relaylink/Confluo/RelaylinkInterAppHandler.h"
#include "svframework/Relaylink/RelaylinkHandler.h"

#include "svcore/runtime/Enumerate.h"

#include <vector>

namespace orv {

// The application's side of the link handler: decodes update-model commands for the
// callbacks, logs the connection, gets back to the GUI thread through the application's
// dispatch event and shows the main window when a peer asks.
class RelaylinkHandler::Impl : public Confluo::RelaylinkInterAppHandler {
public:
    Impl() = default;
    ~Impl() override;

    // Whether the hub knows the running program.
    virtual bool isRegistered() const;
    virtual void getAvailableApplications(IEnumerate<const wchar_t*>& sink) const;
    virtual bool isAvailable(const wchar_t* name) const;
    virtual bool sendModel(const wchar_t* application, const wchar_t* fbxPath, bool newScene);
    virtual bool raiseApplicationWindow(const wchar_t* application);
    virtual void addUpdateModelCallback(UpdateModelCallback callback);
    virtual void removeUpdateModelCallback(UpdateModelCallback callback);
    virtual void dispatchMessages();

protected:
    void messageReceived(int document) override;
    void connectionStateChanged() override;
    void requestDispatch() override;
    void showApplicationWindow() override;

private:
    std::vector<UpdateModelCallback> m_callbacks; // in registration order
};

} // namespace orv
