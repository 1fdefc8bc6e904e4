#pragma once

#include <QEvent>
#include <QString>

#include "svframework/Commands/Command.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// Asks the application to execute a named command later, on the GUI thread.
class SVFRAMEWORK_EXPORT CommandEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1100);

    // The parameters are copied; none gives an empty map.
    CommandEvent(const QString& commandName, const CommandParameters* parameters);
    ~CommandEvent() override;

    QString CommandName() const;
    const CommandParameters& Parameters() const;

private:
    QString m_commandName;
    CommandParameters m_parameters;
};

} // namespace orv
