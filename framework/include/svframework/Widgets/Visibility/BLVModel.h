#pragma once

#include <memory>

#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class ModelCity;

namespace api {
struct DataImportConfig;
}

// The base layers of the open model: its ground data sources (terrain surfaces, ground imagery
// and coverages, roads and railways) grouped by kind, each with its visibility and its place in
// the group. The base-layer manager edits order and visibility here; `commit` writes them back
// to the data-source records and regenerates what the change affects. Each document keeps one
// and binds it to its model when the model is opened or created. GUI thread only.
class SVFRAMEWORK_EXPORT BLVModel : public QStandardItemModel {
    Q_OBJECT

public:
    enum BaseLayerGroup {
        TerrainSurfaces = 0,
        GroundImageryAndCoverages = 1,
        RoadsAndRailways = 2
    };

    explicit BLVModel(const std::shared_ptr<ModelCity>& city);
    ~BLVModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The top-level row of the group; invalid when the group has no sources.
    QModelIndex groupIndex(BaseLayerGroup group) const;
    // Moves a data-source row (all its columns) to another place under the same group.
    void moveRow(const QModelIndex& parent, int from, int to);
    bool isDirty() const;
    // Reloads the sources when forced or when the model reported data-source changes since the
    // last load; a reload drops unsaved changes.
    void init(bool force);
    // Switches to the model (none for an empty pointer) and lists its sources.
    void initModel(const std::shared_ptr<ModelCity>& city);
    // Drops the unsaved changes and lists the stored state again.
    void reset();
    // Writes order and visibility of every listed source to its record and, with `regenerate`,
    // regenerates where the change shows. False (nothing written, still dirty) without a model
    // or database.
    bool commit(bool regenerate);
    // The bound model while it lives; the document owns it, this model only follows it.
    std::shared_ptr<ModelCity> city() const;

    static QString groupLabel(BaseLayerGroup group);

signals:
    void dirtyChanged(bool dirty);

public slots:
    void onDataSourceChanged(qint64 id, int kind);
    void updateDirty(bool dirty);
    void updateDirty();

private:
    using Configs = QList<std::shared_ptr<api::DataImportConfig>>;

    void addConfigs(Configs configs, BaseLayerGroup group);
    void listenTo(ModelCity* city);
    void stopListening(ModelCity* city);

    bool m_dirty = false;
    bool m_dataSourcesChanged = false;
    std::weak_ptr<ModelCity> m_city;
};

} // namespace orv
