#pragma once

#include <memory>

#include <QDialog>
#include <QPalette>
#include <QString>

class QLineEdit;
class Ui_dlgCMCreator;

namespace orv {

// Collects the name of a new sky cube map and one image per face, and checks them on OK:
// the name is a word other than "none", each face a square image of one common size. Bad
// fields turn red until edited. Writing the cube map is the caller's.
class CubeMapCreator : public QDialog {
    Q_OBJECT
public:
    // The skies folder is where existing cube maps ("<name>.dds") are looked for.
    CubeMapCreator(const QString& skiesFolder, QWidget* parent = nullptr);
    ~CubeMapCreator() override;

    QString GetName() const;
    QString GetPosXImage() const;
    QString GetNegXImage() const;
    QString GetPosYImage() const;
    QString GetNegYImage() const;
    QString GetPosZImage() const;
    QString GetNegZImage() const;
    bool ApplyAsActive() const;

public slots:
    void accept() override;
    void on_bttPosX_clicked();
    void on_bttNegX_clicked();
    void on_bttPosY_clicked();
    void on_bttNegY_clicked();
    void on_bttPosZ_clicked();
    void on_bttNegZ_clicked();
    void on_tfPosX_textChanged();
    void on_tfNegX_textChanged();
    void on_tfPosY_textChanged();
    void on_tfNegY_textChanged();
    void on_tfPosZ_textChanged();
    void on_tfNegZ_textChanged();
    void on_tfName_textChanged();

private:
    void browseImage(QLineEdit* field, const QString& caption);
    bool validateInput();

    std::shared_ptr<Ui_dlgCMCreator> m_ui;
    QPalette normalPalette;
    QPalette errorPalette;
    QString lastFolder;
    QString skiesFolder;
};

} // namespace orv
