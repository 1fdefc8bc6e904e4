#pragma once

#include <QAction>
#include <QIcon>
#include <QString>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// An action that stands for a command. It forwards to the command-action mediator, and so has
// an effect only once it is registered there as well.
class SVFRAMEWORK_EXPORT CommandAction : public QAction {
    Q_OBJECT

public:
    CommandAction(QObject* parent, const QString& commandName);
    CommandAction(const QString& text, QObject* parent, const QString& commandName);
    CommandAction(const QIcon& icon, const QString& text, QObject* parent,
                  const QString& commandName);
    ~CommandAction() override;

    QString CommandName() const;

public slots:
    bool UpdateCommandAction();
    bool ExecuteCommandAction();

protected:
    void Init(const QString& commandName);

private:
    QString m_commandName;
};

} // namespace orv
