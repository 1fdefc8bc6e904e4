#pragma once

#include <memory>

#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class Ui_VerticalMoveBar;

namespace orv {

// Four buttons side by side that ask for the selected rows to go to the top, one up, one down
// or to the bottom.
class SVFRAMEWORK_EXPORT VerticalMoveBar : public QWidget {
    Q_OBJECT

public:
    explicit VerticalMoveBar(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~VerticalMoveBar() override;

    void setButtonsEnabled(bool begin, bool up, bool down, bool end);

signals:
    void moveBegin();
    void moveEnd();
    void moveUp();
    void moveDown();

private:
    std::shared_ptr<Ui_VerticalMoveBar> m_ui;
};

} // namespace orv
