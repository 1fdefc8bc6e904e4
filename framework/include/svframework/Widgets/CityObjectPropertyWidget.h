#pragma once

#include <memory>

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class QAction;
class QCloseEvent;
class QHideEvent;
class QMenu;
class QtGroupPropertyManager;
class QtProperty;
class QtTreePropertyBrowser;

namespace Ui {
class CityObjectPropertyDialogClass;
}

namespace orv {

class FdoEditorFactory;
class FdoPropertyManager;
class OrvDocument;

// The properties panel: the attribute values of the features selected in the active
// document, the columns common to all their classes, editable for all of them at once. A
// value shows only where every selected feature agrees. Edits are written by Update, or at
// once with Auto Update. GUI thread only.
class SVFRAMEWORK_EXPORT CityObjectPropertyWidget : public QWidget {
    Q_OBJECT

public:
    // The user setting that holds the map web site's base address, and its default.
    static const char* const kMapServiceAddressKey;
    static const char* const kDefaultMapServiceAddress;

    explicit CityObjectPropertyWidget(QWidget* parent = nullptr);
    ~CityObjectPropertyWidget() override;

    // For the program's tests and scripts: the tree and the managers of the shown content.
    QtTreePropertyBrowser* tree() const { return m_tree; }
    FdoPropertyManager* propertyManager() const { return m_manager; }
    FdoEditorFactory* editorFactory() const { return m_factory; }
    QMenu* contextMenu() const { return m_menu; }
    QAction* clearAction() const { return m_clear; }
    QAction* resetAction() const { return m_reset; }
    QAction* selectEqualAction() const { return m_selectEqual; }
    // The property of the tree's current row; null for none or a category row.
    QtProperty* currentValueProperty() const;
    // The place the map link is built from, without opening it (empty when there is none).
    QString mapAddress(bool* reprojectionFailed = nullptr) const;

signals:
    void FeaturesChanged(int classId);
    void FeatureChanged(int classId, qint64 featureId);

public slots:
    void selectionChanged();
    void executeCommitAndUpdate();
    void commitAndUpdate();
    void autoUpdateStateChanged(int state);
    void showInGoogleMaps();
    void changeLengthUnit();
    void documentActivated(OrvDocument* document);
    void selectionWillChange();
    void setContent();
    void onContextMenuRequested(const QPoint& position);
    void onClearItem();
    void onResetItem();
    void onSelectEqual();
    void onAboutToShowContextMenu();

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectDocument(bool connect);
    bool autoUpdateOn() const;

    bool m_placed = false;
    OrvDocument* m_document = nullptr;
    QTimer m_rebuild;
    std::unique_ptr<Ui::CityObjectPropertyDialogClass> m_ui;
    FdoEditorFactory* m_factory = nullptr;
    QtGroupPropertyManager* m_groups = nullptr;
    QtTreePropertyBrowser* m_tree = nullptr;
    FdoPropertyManager* m_manager = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_clear = nullptr;
    QAction* m_reset = nullptr;
    QAction* m_selectEqual = nullptr;
};

} // namespace orv
