/*
 * Fills the about box once, in the constructor, from the application object and from an HTML page
 * on disk. Nothing is refreshed later, and the OK button just closes the dialog.
 */
#include "Dialogs/AboutDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

#include "svframework/OrvApplication.h"
#include "ui_AboutDialog.h"

namespace orv {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_AboutDialogClass>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    OrvApplication* app = OrvApplication::Instance();
    // Without an application object the title has no name, the product line keeps the form's own
    // text and the page is looked up under en-US.
    const QString name = app ? app->GetName() : QString();
    setWindowTitle(tr("About %1").arg(name));
    m_ui->lblImage->setPixmap(QPixmap(QStringLiteral(":/Branding/about_box_image.png")));
    if (app)
        m_ui->lblAppName->setText(tr("%1 %2 (%3-bit)")
                                      .arg(app->GetProductName(), app->GetVersion())
                                      .arg(app->GetBuildBits()));

    // The pages are our own, written in Latin-1 (or with entities), whatever they declare.
    const QString locale = app ? app->GetLocaleStr() : QStringLiteral("en-US");
    // For en-US this is en-US/html/about.html below the program's directory. If it cannot be
    // opened, the text field is left as the form set it up.
    QFile page(QStringLiteral("%1/%2/html/about.html")
                   .arg(QCoreApplication::applicationDirPath(), locale));
    if (page.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_ui->teEula->setHtml(QString::fromLatin1(page.readAll()));
        page.close();
    }

    connect(m_ui->pbOk, &QPushButton::clicked, this, &QDialog::close);
}

AboutDialog::~AboutDialog() = default;

} // namespace orv
