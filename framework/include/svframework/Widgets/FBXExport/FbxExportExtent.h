#pragma once

#include <memory>

#include <QObject>

#include "svcore/BBox.h"
#include "svframework/SvFrameworkExport.h"

class QEvent;
class QWidget;

namespace orv {

// Lets the user draw the region of an export as a rectangle in the active document view and
// keeps its caller waiting until the rectangle is finished or given up. While it waits every
// widget of the main window but the view is disabled and the view's own toolbars are hidden.
// One object serves one pick: construct, exec, read extent when exec answered 1.
class SVFRAMEWORK_EXPORT FbxExportExtent : public QObject {
    Q_OBJECT
public:
    explicit FbxExportExtent(QWidget* parent = nullptr);
    ~FbxExportExtent() override;
    FbxExportExtent(const FbxExportExtent&) = delete;
    FbxExportExtent& operator=(const FbxExportExtent&) = delete;

    // 1 when a rectangle was finished, 0 when it was cancelled, the view went away, or there
    // is no active view to draw in. Events of the whole application are handled meanwhile.
    int exec() const;
    // The region in the model database's system; empty unless exec answered 1 with a
    // complete rectangle.
    BBox<2, double> extent() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onAccepted();
    void onCanceled();
    void onViewDetached();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace orv
