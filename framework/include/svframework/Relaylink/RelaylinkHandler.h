#pragma once

#include "svframework/SvFrameworkExport.h"

#include "svcore/runtime/Enumerate.h"

#include <memory>

namespace orv {

// The program's end of the inter-application messaging hub: lists the peer applications a
// model can go to, sends them FBX files already written, raises their windows and hands the
// update-model commands that peers send to the registered callbacks. Everything but the hub's
// request for a dispatch runs on the GUI thread.
class SVFRAMEWORK_EXPORT RelaylinkHandler {
public:
    // Takes the path of a received FBX file; true when it handled the command.
    using UpdateModelCallback = bool (*)(const wchar_t* fbxPath);
    class Impl;

    virtual ~RelaylinkHandler();
    RelaylinkHandler(const RelaylinkHandler&) = delete;
    RelaylinkHandler& operator=(const RelaylinkHandler&) = delete;

    // Writes this program's hub registration when missing and starts the hub client; null when
    // the hub does not know the running program (its registration is not active).
    static std::unique_ptr<RelaylinkHandler> create();

    // The installed peers of the running program's major version, in the hub's directory
    // order, once per installation; stops when the sink answers false.
    virtual void getAvailableApplications(IEnumerate<const wchar_t*>& sink) const;
    // Whether getAvailableApplications names it (exactly, case counts).
    virtual bool isAvailable(const wchar_t* name) const;
    // Tells the peer to load the FBX file, into a new scene or the current one; the peer is
    // linked to, or started, first. False when it cannot be reached or does not take models.
    virtual bool sendModel(const wchar_t* application, const wchar_t* fbxPath, bool newScene);
    virtual bool raiseApplicationWindow(const wchar_t* application);
    // Callbacks are asked newest first until one answers true; duplicates are allowed, and
    // removing takes the oldest registration.
    virtual void addUpdateModelCallback(UpdateModelCallback callback);
    virtual void removeUpdateModelCallback(UpdateModelCallback callback);
    // Runs, on the calling thread, the callbacks the hub's threads have queued.
    virtual void dispatch();

protected:
    explicit RelaylinkHandler(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace orv
