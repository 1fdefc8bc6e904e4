#pragma once

#include <QCheckBox>

#include "svnavui/SvNavUiExport.h"

// A three-state box the user toggles between unchecked and checked; only the program sets the
// partial state.
class SVNAVUI_EXPORT MyTristateCheckBox : public QCheckBox {
    Q_OBJECT

public:
    MyTristateCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};
