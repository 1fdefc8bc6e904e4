#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QString>

#include "svframework/Commands/Command.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// Makes commands by name. One per process, filled by registrars as libraries load; used on the
// GUI thread.
class SVFRAMEWORK_EXPORT CommandFactory {
public:
    // Returns a new command that the caller owns from then on.
    using CreateFunction = std::function<Command*()>;

    static CommandFactory* Instance();
    static void Finalize();

    virtual ~CommandFactory();

    // A second registration of a name replaces its function.
    void RegisterCommand(const QString& name, CreateFunction create);
    void UnregisterCommand(const QString& name);
    bool IsRegistered(const QString& name) const;
    // Empty for a name nobody registered.
    std::shared_ptr<Command> CreateCommand(const QString& name) const;

private:
    CommandFactory();
    CommandFactory(const CommandFactory&) = delete;
    CommandFactory& operator=(const CommandFactory&) = delete;

    std::map<QString, CreateFunction> m_functions;
};

} // namespace orv
