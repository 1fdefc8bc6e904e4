#pragma once

#include <memory>

#include "svcore/SvCoreExport.h"

namespace orv {

// Process-wide list of actions the application runs once during shut-down.
class SVCORE_EXPORT ShutdownRegistry {
public:
    // The action is copied into a cell whose last owner, the registry, calls it when
    // releasing the cell.
    template <class F> static void Register(F action) {
        struct CallActionOnDestruction {
            void operator()(F* cell) const {
                (*cell)();
                delete cell;
            }
        };
        RegisterAction(std::shared_ptr<void>(new F(action), CallActionOnDestruction()));
    }

    // Releases every entry in registration order, each release of a last reference running
    // that object's deleter. Runs under the registry's mutex: an action must not register
    // another action. Later registrations wait for the next call.
    static void CallActions();

private:
    static void RegisterAction(const std::shared_ptr<void>& entry);
};

// The core library's start-up hook, called by the application during start-up.
SVCORE_EXPORT void StartupCoreLib();

} // namespace orv
