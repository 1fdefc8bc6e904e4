#pragma once

#include <map>
#include <memory>
#include <string>

#include <QItemSelection>
#include <QModelIndex>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace orv {

class MappingNameDelegate;
struct MaterialMappingForm;

// Edits a mapping from names (say, the material names of an imported model) to material
// styles ("catalogue id:style id"): a "Name" and a "Material" column, buttons to add and remove
// rows; a double click on a material opens the city-object library's material chooser. A name
// occurs once.
class SVFRAMEWORK_EXPORT MaterialMappingWidget : public QWidget {
    Q_OBJECT

public:
    using Mapping = std::map<std::wstring, std::wstring>;

    // Where a material cell keeps its style reference.
    static constexpr int kReferenceRole = Qt::UserRole + 1;

    explicit MaterialMappingWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~MaterialMappingWidget() override;

    // Replaces every row, in the map's order; emits no mappingChanged.
    void setMapping(const Mapping& mapping);
    // Clears the map and fills it from the rows that have both a name and a material.
    void applyMapping(Mapping& mapping) const;

    QStandardItemModel* model() const { return m_model; }
    QTableView* tableView() const;
    QPushButton* addButton() const;
    QPushButton* removeButton() const;

signals:
    void mappingChanged();

private slots:
    void addNewRow();
    void removeSelectedRow();
    void doubleClicked(const QModelIndex& index);
    void selectionChanged(const QItemSelection& selected);

private:
    void addRow(const std::wstring& name, const std::wstring& reference);
    // Text, icon and stored reference of a material cell.
    static void FillMaterialCell(QStandardItem& cell, const QString& reference);
    void connectModel();
    void disconnectModel();

    QStandardItemModel* m_model;
    std::shared_ptr<MaterialMappingForm> m_form;
    MappingNameDelegate* m_nameDelegate;
};

} // namespace orv
