#pragma once

#include <QString>
#include <QToolButton>

#include "svframework/SvFrameworkExport.h"

class QAction;
class QActionEvent;

namespace orv {

// A tool button that always shows its caption, while its icon and its click follow the last
// action chosen from its drop-down menu (at first, the first action added).
class SVFRAMEWORK_EXPORT DropDownToolButton : public QToolButton {
    Q_OBJECT

public:
    explicit DropDownToolButton(const QString& caption, QWidget* parent = nullptr);
    ~DropDownToolButton() override;

public slots:
    void onActionTriggered(QAction* action);

protected:
    void actionEvent(QActionEvent* event) override;

private:
    QString m_caption;
};

} // namespace orv
