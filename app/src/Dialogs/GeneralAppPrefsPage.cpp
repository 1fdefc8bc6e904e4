/*
 * Builds a settings page in code and moves its choices between the widgets and the application.
 * The constructor creates the widgets, fills the level box and then calls load, so the page opens
 * with the stored levels. save hands the level to the city generator and the unit to the
 * application, and stores the slider as a power of two, which load turns back into a position.
 * reset only moves widgets, so its defaults count from the next save.
 */
#include "Dialogs/GeneralAppPrefsPage.h"

#include <cmath>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "svcore/sff/TileSetInfo.h"
#include "svframework/OrvApplication.h"
#include "svframework/Widgets/LengthUnitComboBox.h"
#include "svgenerator/CityGenerator.h"

namespace Ui {

// Holds plain pointers to the page's widgets and layouts. Qt's parent tree owns them, so they die
// with the page and this class deletes nothing.
class GeneralAppPrefsPageUI {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* labelLOD = nullptr;
    QComboBox* comboBoxLOD = nullptr;
    QLabel* labelUnits = nullptr;
    orv::LengthUnitComboBox* comboBoxUnits = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_2 = nullptr;
    QSlider* lodSlider = nullptr;
    QLabel* label_3 = nullptr;

    void setupUi(QWidget* page) {
        page->setObjectName(QStringLiteral("GeneralAppPrefsPageUI"));
        page->resize(471, 231);
        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        gridLayout = new QGridLayout;
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        labelLOD = make<QLabel>(page, "labelLOD");
        gridLayout->addWidget(labelLOD, 0, 0);
        comboBoxLOD = make<QComboBox>(page, "comboBoxLOD");
        gridLayout->addWidget(comboBoxLOD, 0, 2);
        labelUnits = make<QLabel>(page, "labelUnits");
        gridLayout->addWidget(labelUnits, 1, 0);
        comboBoxUnits = make<orv::LengthUnitComboBox>(page, "comboBoxUnits");
        gridLayout->addWidget(comboBoxUnits, 1, 2);
        label = make<QLabel>(page, "label");
        gridLayout->addWidget(label, 2, 0);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        label_2 = make<QLabel>(page, "label_2");
        horizontalLayout->addWidget(label_2);
        lodSlider = make<QSlider>(page, "lodSlider");
        lodSlider->setOrientation(Qt::Horizontal);
        // Positions are exponents of two: -7 is saved as 1/128, 0 as 1 and 7 as 128. load takes
        // its limits from the slider, so a new range needs no change there.
        lodSlider->setRange(-7, 7);
        lodSlider->setTracking(true);
        lodSlider->setInvertedAppearance(false);
        lodSlider->setTickPosition(QSlider::TicksAbove);
        lodSlider->setTickInterval(1);
        horizontalLayout->addWidget(lodSlider);
        label_3 = make<QLabel>(page, "label_3");
        horizontalLayout->addWidget(label_3);
        gridLayout->addLayout(horizontalLayout, 2, 1, 1, 2);
        verticalLayout->addLayout(gridLayout);
        verticalLayout->addItem(
            new QSpacerItem(20, 127, QSizePolicy::Minimum, QSizePolicy::Expanding));
        retranslateUi(page);
    }

    void retranslateUi(QWidget* page) {
        page->setWindowTitle(tr("General"));
        labelLOD->setText(tr("Generation Level-of-Detail"));
        labelUnits->setText(tr("Default Unit Of Measure"));
        label->setText(tr("LOD Quality"));
        label_2->setText(tr("Low"));
        lodSlider->setToolTip(tr("Reduce it to render faster. Increase it to see more detail."));
        label_3->setText(tr("High"));
    }

private:
    // Looks texts up under its own context, not the page class's; changing that string would lose
    // existing translations.
    static QString tr(const char* text) {
        return QCoreApplication::translate("GeneralAppPrefsPageUI", text);
    }
    template <class W> static W* make(QWidget* parent, const char* name) {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
};

} // namespace Ui

namespace {

const QString kLodKey = QStringLiteral("View/LOD");
const QString kQualityKey = QStringLiteral("LOD Quality");

// Null while no application instance exists; save then skips the settings and load falls back to
// its defaults.
QSettings* PrefsSettings() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

} // namespace

GeneralAppPrefsPage::GeneralAppPrefsPage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_shared<Ui::GeneralAppPrefsPageUI>()) {
    m_ui->setupUi(this);
    // The row order is the stored number: 0 Low, 1 Medium, 2 High. The rows must exist before load
    // selects one.
    m_ui->comboBoxLOD->addItem(tr("Low"));
    m_ui->comboBoxLOD->addItem(tr("Medium"));
    m_ui->comboBoxLOD->addItem(tr("High"));
    load();
}

GeneralAppPrefsPage::~GeneralAppPrefsPage() = default;

bool GeneralAppPrefsPage::validate(QString& message) {
    if (m_ui->comboBoxLOD->currentIndex() < 0) {
        message = tr("A Level-of-Detail must be selected.");
        return false;
    }
    // save does not repeat this check, so validate has to run first.
    if (m_ui->comboBoxUnits->currentLengthUnit() == orv::Unit(12)) {
        message = tr("A valid default unit of measure must be selected.");
        return false;
    }
    return true;
}

bool GeneralAppPrefsPage::save() {
    const int row = m_ui->comboBoxLOD->currentIndex();
    // Any row other than 0 or 2 becomes 1, so even -1, the index of an empty selection, is saved
    // as Medium.
    const int lod = (row == 0 || row == 2) ? row : 1;
    orv::CityGenerator::SetGeneratorLOD(static_cast<orv::TileSetInfo::GeneratorLOD>(lod));
    QSettings* settings = PrefsSettings();
    if (settings)
        settings->setValue(kLodKey, lod);
    if (orv::OrvApplication* app = orv::OrvApplication::Instance())
        app->SetLengthUnit(m_ui->comboBoxUnits->currentLengthUnit());
    if (settings)
        settings->setValue(kQualityKey, std::pow(2.0, m_ui->lodSlider->value()));
    return true;
}

void GeneralAppPrefsPage::load() {
    QSettings* settings = PrefsSettings();
    const int lod = settings ? settings->value(kLodKey, 1).toInt() : 1;
    // A stored number outside 0 to 2 leaves the box on its current row.
    if (lod >= 0 && lod <= 2)
        m_ui->comboBoxLOD->setCurrentIndex(lod);
    const double quality = settings ? settings->value(kQualityKey, 1.0).toDouble() : 1.0;
    int position = 0;
    // The logarithm needs a positive finite number; zero, negatives, infinity and NaN leave the
    // slider at 0.
    if (quality > 0 && std::isfinite(quality)) {
        // Rounds to the nearest exponent: 0.25 gives -2, and 3 gives about 1.58, plus 0.5 is 2.08,
        // so 2. A stored 300 gives 8, which is out of range and ends at 0, not at 7.
        const double rounded = std::floor(std::log2(quality) + 0.5);
        if (rounded >= m_ui->lodSlider->minimum() && rounded <= m_ui->lodSlider->maximum())
            position = static_cast<int>(rounded);
    }
    m_ui->lodSlider->setValue(position);
}

// Row 1 and slider 0 match the fallbacks load uses for missing settings: level 1 and quality 1,
// which is two to the power 0.
void GeneralAppPrefsPage::reset() {
    m_ui->comboBoxLOD->setCurrentIndex(1);
    m_ui->comboBoxUnits->setCurrentLengthUnit(orv::Meters);
    m_ui->lodSlider->setValue(0);
}
