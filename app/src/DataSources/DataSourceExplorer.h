#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QWidget>

#include "svcore/BBox.h"

class QAction;
class QMenu;
class QPoint;

namespace Ui {
class DataSourceExplorer;
}

namespace orv {

class ModelCity;
class ModelPlacementTool;
class MultiStringValue;
class OrvDocument;
class Tool;

namespace api {
class CoreCityModel;
class IDataProvider;
struct DataImportConfig;
} // namespace api

// The panel in which the user manages the data sources of the open model: one tree item per
// import configuration stored in the model, grouped by feature or source type and filtered by
// import status, a details box over the selection, and the operations that add, import,
// delete and remove sources. Long work runs on the global thread pool while the GUI thread
// waits and keeps processing events; meanwhile the panel starts no second operation.
class DataSourceExplorer : public QWidget {
    Q_OBJECT

public:
    using ConfigPtr = std::shared_ptr<api::DataImportConfig>;
    using ConfigsByName = QMap<QString, QList<ConfigPtr>>;
    using ExtentsByClass = std::map<short, BBox<2, double>>;

    enum Operation { Refresh = 0, DeleteFeatures = 1, Remove = 2 };
    enum ItemType { GroupItemType = 1000, ConfigItemType = 1001 };

    // One configuration of the tree; ordered by date in the date column, by plain text
    // elsewhere.
    class DataSourceTreeConfigItem : public QTreeWidgetItem {
    public:
        DataSourceTreeConfigItem();
        ~DataSourceTreeConfigItem() override;
        bool operator<(const QTreeWidgetItem& other) const override;
    };

    explicit DataSourceExplorer(QWidget* parent = nullptr);
    ~DataSourceExplorer() override;

    // Selects exactly the configuration items whose id is in the set; pending regrouping is
    // done first, so that sources just added can be selected.
    void selectDataSources(const std::set<qint64>& ids);

    // The configuration items of the selection; a selected group stands for all its items,
    // hidden ones included. Each item once, in tree order.
    QList<QTreeWidgetItem*> selectedConfigItems() const;
    ConfigPtr configOf(QTreeWidgetItem* item) const;

    // True while one of the panel's background tasks runs.
    bool isBusy() const { return m_busy; }

    // The connection string as it may be shown: password values replaced by the placeholder.
    static QString maskConnectionPasswords(const QString& connection);
    // The date of the last import in the toolkit's text date format; empty when never
    // imported.
    static QString dateLoadedText(const api::DataImportConfig& config);

signals:
    void featureClassesChanged(int classId);

public slots:
    void onConfigureDataSourcesAction();
    void onDocumentActivated(OrvDocument* document);
    void onDataSourceChanged(qint64 id, int change);
    void onGroupByIndexChanged(int index);
    void onShowStatusIndexChanged(int index);
    void onAddFileAction(QAction* action);
    void onAddDbDataSourceClicked();
    void onRefreshDataSourcesAction();
    void onRenameDataSourcesAction();
    void onSelectFeaturesAction();
    void onUnselectFeaturesAction();
    void onDeleteFeaturesAction();
    void onRemoveDataSourcesAction();
    void onBaseLayerManagementAction();
    void onReconnectAction();
    void onTreeSelectionChanged();
    void onItemDoubleClicked(QTreeWidgetItem* item);
    void onItemChanged(QTreeWidgetItem* item, int column);
    void onContextMenuRequested(const QPoint& position);
    void onShowHideDetailsClicked();
    void repopulateTree(bool renewHeaders);
    void repopulateTree();
    void onPlacingFinished(Tool* tool);
    void onPlacingCanceled();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Background tasks. They get the model and configurations taken on the GUI thread and
    // never touch the tree or the item map.
    void connectFileDataSources(std::shared_ptr<api::IDataProvider> provider,
                                std::shared_ptr<ModelCity> model, QStringList files,
                                ConfigsByName* configs, bool* several);
    // The files of one choice go to the providers that read them, in groups; a provider of
    // several groups sees each.
    void connectFileGroups(QList<QPair<std::shared_ptr<api::IDataProvider>, QStringList>> groups,
                           std::shared_ptr<ModelCity> model, ConfigsByName* configs, bool* several);
    // The files chosen in the file dialog with the filter; none when cancelled.
    QStringList chooseFiles(const QString& filter);
    // The file dialog filtered by every type that can be read here; each chosen file goes to
    // the provider of its extension.
    void addFilesOfAnyType();
    // Connects the chosen files on the pool, lets the user pick when they gave several
    // sources, and adds the sources.
    void addChosenFiles(QList<QPair<std::shared_ptr<api::IDataProvider>, QStringList>> groups,
                        const QString& firstFile);
    void addDataSources(QList<ConfigPtr> configs);
    QString runOperation(Operation operation, std::shared_ptr<ModelCity> model,
                         QList<ConfigPtr> configs);
    // Runs `work` on the global pool and waits for it with the progress window titled `text`.
    // The panel counts as busy meanwhile.
    void runInBackground(const std::function<void()>& work, const QString& text);
    // Runs one operation over the selection; the failure text of the refresh.
    QString runOperationOnSelection(Operation operation, const QString& text);

    bool ensureConnectionCredentials();

    void addConfigItem(const ConfigPtr& config);
    void updateConfigItem(QTreeWidgetItem* item, const api::DataImportConfig& config) const;
    QTreeWidgetItem* groupItemFor(const QString& name);
    bool statusShown(const api::DataImportConfig& config) const;
    QString sourceTypeText(const api::DataImportConfig& config) const;
    QString featureTypeText(const api::DataImportConfig& config) const;
    void updateDetails(const QList<QTreeWidgetItem*>& items);
    void setActionEnabled(const char* name, bool enabled);
    QAction* makeAction(const char* name, const QString& text, const QString& toolTip,
                        const char* icon);

    // The steps of construction, in their order.
    struct PanelActions;
    void setUpFilterChoices();
    void setUpTreeAndDetails();
    PanelActions makeActions();
    void connectActions(const PanelActions& actions);
    // The item and empty-area context menus of the tree.
    void setUpMenus(const PanelActions& actions);
    // The add-file button's menu, one entry per file provider.
    void setUpAddFileMenu();
    void connectForm();

    std::shared_ptr<Ui::DataSourceExplorer> m_form;
    QMenu* m_itemMenu = nullptr;
    QMenu* m_emptyAreaMenu = nullptr;
    QMenu* m_addFileMenu = nullptr;
    // The button's main part before a type was chosen from its menu.
    QAction* m_addAnyFile = nullptr;
    int m_groupBy = 0;
    int m_statusFilter = 0;
    bool m_detailsShown = true;
    QMap<QAction*, std::shared_ptr<api::IDataProvider>> m_providers;
    MultiStringValue* m_editors[6] = {};
    QPointer<OrvDocument> m_document;
    std::shared_ptr<ModelCity> m_model;
    std::map<QTreeWidgetItem*, ConfigPtr> m_configs;
    ModelPlacementTool* m_placementTool = nullptr;
    QString m_lastFolder;
    QTimer m_timer;
    bool m_busy = false;
};

} // namespace orv
