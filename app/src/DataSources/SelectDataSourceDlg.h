#pragma once

#include <memory>

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class QTreeWidgetItem;

namespace Ui {
class SelectDataSourceDlg;
}

namespace orv {
namespace api {
struct DataImportConfig;
}

// Lets the user choose which of the configurations found in connected sources to add: one
// top-level item per source label, one checkable child per configuration, all checked at first.
class SelectDataSourceDlg : public QDialog {
    Q_OBJECT

public:
    using ConfigPtr = std::shared_ptr<api::DataImportConfig>;
    using Sources = QMap<QString, QList<ConfigPtr>>;

    SelectDataSourceDlg(const Sources& sources, QWidget* parent);
    ~SelectDataSourceDlg() override;

    // The configurations checked when OK was pressed, in the order of the tree; empty
    // otherwise.
    QList<ConfigPtr> selectedConfigs() const;

public slots:
    void onIncludeAll();
    void onExcludeAll();
    void onItemChanged(QTreeWidgetItem* item, int column);
    void accept() override;

private:
    void setAllChecked(bool checked);

    std::shared_ptr<Ui::SelectDataSourceDlg> m_form;
    QMap<QTreeWidgetItem*, ConfigPtr> m_items;
    // The configuration items in tree order, for a result that follows what was shown.
    QList<QTreeWidgetItem*> m_order;
    QList<ConfigPtr> m_result;
};

} // namespace orv
