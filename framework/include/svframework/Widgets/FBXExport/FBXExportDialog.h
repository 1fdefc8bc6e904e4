#pragma once

#include <array>
#include <memory>

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include "svcore/Vec.h"
#include "svframework/SvFrameworkExport.h"

class QAction;
class QDoubleValidator;
class QResizeEvent;
class QShowEvent;
class QTableWidgetItem;
class Ui_FBXExportDialog;

namespace orv {

struct FBXExportConfig;

// Sets up an FBX or DXF export of a model region: the region in the model's user system, the
// projected target system, an offset from one of three presets or typed, and either one target
// file or one file per feature type (types with the same file are written together, types
// without one are left out). It edits the record in place; after OK the record holds the final
// settings. The record must hold the proposed target with the layers to export.
class SVFRAMEWORK_EXPORT FBXExportDialog : public QDialog {
    Q_OBJECT
public:
    // The record stays the caller's and must outlive the dialog.
    FBXExportDialog(FBXExportConfig& config, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~FBXExportDialog() override;

    // The folder the accepted targets lie in, for the next export to start from.
    QString recentlySetPath() const;

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Every cell of the file table keeps its row's layer id under this role.
    // 33: the user role of an older Qt, plus one, as the program's other tables use it.
    static constexpr int LayerIdRole = 33;

public slots:
    void accept() override;

private slots:
    void presetOffset(QAction* action = nullptr);
    void changeSingleTargetFile();
    void changeMultiTargetFile(QTableWidgetItem* item = nullptr);
    void onMultiSingleFileChanged();
    void onTargetCRSChanged();
    void onSingleTargetFileChanged();
    void onMultiTargetFileChanged(QTableWidgetItem* item);

private:
    bool validateSettings(QString& error, bool interactive) const;
    bool validateTargetFile(const QString& path, QString& error) const;
    QString getFileForLayer(quint64 layerId) const;
    void getOffset(Vec<3, double>& offset) const;
    void initOffset(const Vec<3, double>& offset, int decimals);
    void initFileTableContent();
    void initFileTableColumnSizes();
    // The ids offered for export in the order the record listed them.
    QList<quint64> orderedLayers() const;

    QString browseFolder;
    FBXExportConfig& config;
    std::shared_ptr<Ui_FBXExportDialog> ui;
    QMap<QString, QSet<quint64>> filesByTarget;
    QSet<quint64> layers;
    std::array<QDoubleValidator*, 3> offsetValidators{};
    QString recentPath;
    QList<quint64> layerOrder;
};

} // namespace orv
