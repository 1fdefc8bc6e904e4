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

class Ui_AboutDialogClass {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* lblImage = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label = nullptr;
    QLabel* lblAppName = nullptr;
    QTextEdit* teEula = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pbOk = nullptr;

    void setupUi(QDialog* dialog) {
        dialog->setObjectName(QStringLiteral("AboutDialogClass"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->resize(525, 707);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        verticalLayout->setContentsMargins(11, 11, 11, 11);
        lblImage = new QLabel(dialog);
        lblImage->setObjectName(QStringLiteral("lblImage"));
        verticalLayout->addWidget(lblImage);
        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(6);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout_2->addWidget(label);
        lblAppName = new QLabel(dialog);
        lblAppName->setObjectName(QStringLiteral("lblAppName"));
        lblAppName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        horizontalLayout_2->addWidget(lblAppName);
        verticalLayout->addLayout(horizontalLayout_2);
        teEula = new QTextEdit(dialog);
        teEula->setObjectName(QStringLiteral("teEula"));
        teEula->setReadOnly(true);
        verticalLayout->addWidget(teEula);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(6);
        horizontalLayout->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pbOk = new QPushButton(dialog);
        pbOk->setObjectName(QStringLiteral("pbOk"));
        horizontalLayout->addWidget(pbOk);
        verticalLayout->addLayout(horizontalLayout);

        dialog->setWindowTitle(tr("About"));
        lblImage->setText(tr("Image"));
        label->setText(tr("Version:"));
        pbOk->setText(tr("OK"));
    }

private:
    static QString tr(const char* text) {
        return QCoreApplication::translate("AboutDialogClass", text);
    }
};

namespace orv {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_AboutDialogClass>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    OrvApplication* app = OrvApplication::Instance();
    const QString name = app ? app->GetName() : QString();
    setWindowTitle(tr("About %1").arg(name));
    m_ui->lblImage->setPixmap(QPixmap(QStringLiteral(":/Branding/about_box_image.png")));
    if (app)
        m_ui->lblAppName->setText(tr("%1 %2 (%3-bit)")
                                      .arg(app->GetProductName(), app->GetVersion())
                                      .arg(app->GetBuildBits()));

    // The pages are our own, written in Latin-1 (or with entities), whatever they declare.
    const QString locale = app ? app->GetLocaleStr() : QStringLiteral("en-US");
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
