#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QMainWindow>

namespace orv {

class OrvView;

// The base of the program's main window.
class SVFRAMEWORK_EXPORT OrvMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit OrvMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OrvMainWindow() override;

signals:
    void ActiveDocumentViewChanged(OrvView* view);
};

} // namespace orv
