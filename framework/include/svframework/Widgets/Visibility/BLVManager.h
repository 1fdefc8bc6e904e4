#pragma once

#include <QDialog>

#include "svframework/SvFrameworkExport.h"

class QPushButton;

namespace orv {

class BLVModel;
class BLVTreeView;
class OrvDocument;
class VerticalMoveBar;

// "Base Layer Management": orders and shows or hides the ground data sources of the active
// document. Apply writes the changes back and regenerates what they affect; Cancel drops them.
class SVFRAMEWORK_EXPORT BLVManager : public QDialog {
    Q_OBJECT

public:
    explicit BLVManager(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~BLVManager() override;

    bool event(QEvent* event) override;
    QSize sizeHint() const override;

    BLVTreeView* treeView() const { return m_treeView; }
    VerticalMoveBar* moveBar() const { return m_moveBar; }
    QPushButton* applyButton() const { return m_applyButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

public slots:
    void onDocumentActivated(OrvDocument* document);
    void onSelectionChanged();
    void onDirtyChanged(bool dirty);
    void accept() override;
    void reject() override;
    void moveBegin();
    void moveEnd();
    void moveUp();
    void moveDown();

private:
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    VerticalMoveBar* m_moveBar = nullptr;
    BLVModel* m_model = nullptr;
    BLVTreeView* m_treeView = nullptr;
};

} // namespace orv
