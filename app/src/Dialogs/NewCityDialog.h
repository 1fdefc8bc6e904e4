#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "svcore/BBox.h"

class Ui_NewCityDialogClass;

namespace orv {

class SRSCoordSys;

// Whether an extent, given in the system, can hold a model: it meets the system's valid area,
// fits a WGS 84 UTM zone and goes into that zone and back. On false the user has been told
// why, in a message box over the parent.
bool checkModelExtent(QWidget* parent, const std::shared_ptr<SRSCoordSys>& coordSys,
                      const BBox<2, double>& extent);

// Asks for what a new model is made of: folder, name, description, schema template,
// coordinate system and an optional extent. OK checks everything at once; a model of the same
// name in the folder is deleted, once the user agreed, before the dialog accepts. The dialog
// creates nothing itself.
class NewCityDialog : public QDialog {
    Q_OBJECT

public:
    explicit NewCityDialog(QWidget* parent = nullptr);
    ~NewCityDialog() override;

    QString GetDataURI() const;
    void SetDataURI(const QString& uri);
    QString GetCityName() const;
    void SetCityName(const QString& name);
    QString GetCityDescription() const;
    void SetCityDescription(const QString& description);
    QString GetSchemaTemplateURI() const;
    void SetSchemaTemplateURI(const QString& uri);
    // Empty when the shown text names no system.
    QString GetCoordSysWkt() const;
    void SetCoordSysWkt(const QString& wkt);
    // In the shown system; the empty box while no extent is to be defined.
    BBox<2, double> GetCityExtent() const;
    void SetCityExtent(const BBox<2, double>& extent);

    Ui_NewCityDialogClass* form() const { return m_ui.get(); }

protected slots:
    void ShowURIPicker();
    void ShowSchemaTemplateURIPicker();
    void CheckValues();
    void UpdateCoordSys();
    void EnableOkButton(const QString& text);

private:
    // The message box of a failed check, over the dialog.
    void Inform(const QString& title, const QString& text);

    std::shared_ptr<Ui_NewCityDialogClass> m_ui;
};

} // namespace orv
