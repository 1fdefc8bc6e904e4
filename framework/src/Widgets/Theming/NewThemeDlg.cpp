/*
 * Lets the user make or edit a theme: a class or subset, one of its columns, a way to split the
 * column's values into rules, and colours for them. The choices form a cascade:
 * onFeatureClassChanged fills the columns, onPropertyChanged the distributions,
 * onDistributionChanged queries the values and sets the rule limit, onNumRulesChanged updates the
 * colour fields and updatePreview redraws the strip. Dependent lists are filled with their signals
 * blocked, and the next step is then called directly. initFromConfig replays the cascade for a
 * stored theme; getConfig gathers the state, and createTheme turns it into a theme after
 * acceptance.
 */
#include "svframework/Widgets/Theming/NewThemeDlg.h"

#include <set>

#include <QApplication>
#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QStandardItemModel>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "WaitCursorScope.h"
#include "Widgets/Theming/ThemingSupport.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"
#include "svcore/images/ColorUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvView.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/ColorTablePreview.h"
#include "svframework/Widgets/Theming/UserColorTableDlg.h"
#include "ui_NewThemeDlg.h"

namespace orv {

namespace {

constexpr int kMaxGeneratedRules = 6;

// Null when there is no application, no open view or no themes in it; callers then skip the check
// for unique names.
std::shared_ptr<Themings> ActiveThemings() {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    return view ? view->getThemings() : nullptr;
}

// Relies on the numeric column types lying side by side in the enum, from Decimal to Single.
bool IsNumeric(int fdoType) {
    return fdoType >= fdo::ColumnDef::Decimal && fdoType <= fdo::ColumnDef::Single;
}

QString DistributionName(int type) {
    switch (type) {
    case Individual:
        return QStringLiteral("Individual Values");
    case Quantile:
        return QStringLiteral("Quantile");
    case Equal:
        return QStringLiteral("Equal");
    case Logarithm:
        return QStringLiteral("Logarithm");
    case StandardDeviation:
        return QStringLiteral("Standard Deviation");
    case Jenks:
        return QStringLiteral("Jenks (Natural Breaks)");
    default:
        return QString();
    }
}

// The filter of a subset entry; null for none or for text that does not parse (logged).
FdoFilter* ParseFilter(const std::wstring& text) {
    // The caller owns the result and holds it in an FdoPtr.
    if (text.empty())
        return nullptr;
    try {
        return FdoFilter::Parse(text.c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN("subset filter does not parse: "
                     << QString::fromStdWString(text).toStdString() << ": "
                     << QString::fromStdWString(caught.Message()).toStdString());
    }
    return nullptr;
}

// Null without an active city database, without a connection or for an empty class name. Callers
// must test for it, and they use the table without releasing it.
fdo::Table* PooledTable(const std::wstring& className) {
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    fdo::Database* pooled = db ? db->GetPooledConnection() : nullptr;
    return pooled && !className.empty() ? (*pooled)[className.c_str()] : nullptr;
}

bool HoldsFeatures(const std::wstring& className, FdoFilter* filter) {
    fdo::Table* table = PooledTable(className);
    return table && !table->IsEmpty(filter);
}

QString ValueText(const fdo::Value& value) {
    return fdo2qtValue(value).toString();
}

// Searches the stored data rather than the visible text, which may be translated or a display
// name. Returns the first match, or -1.
int FindData(const QComboBox* combo, const QVariant& data) {
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i) == data)
            return i;
    return -1;
}

} // namespace

NewThemeDlg::NewThemeDlg(QStandardItemModel* explorerModel, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::NewThemeDlg>()),
      m_explorerModel(explorerModel) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    if (const std::shared_ptr<Themings> themings = ActiveThemings()) {
        std::wstring name = m_ui->themeNameEdit->text().toStdWString();
        // ensureUniqueName changes the name in place and returns false when it was taken.
        if (!themings->ensureUniqueName(name))
            m_ui->themeNameEdit->setText(QString::fromStdWString(name));
    }

    m_preview = new ColorTablePreview(this);
    m_preview->setMinimumHeight(20);
    // The layout hands back the placeholder's item, which it no longer owns.
    delete m_ui->gridLayout_2->replaceWidget(m_ui->placeholderColorPreview, m_preview);
    delete m_ui->placeholderColorPreview;
    m_ui->placeholderColorPreview = nullptr;

    showColor(m_ui->startColorEdit, m_startColor);
    showColor(m_ui->endColorEdit, m_endColor);

    // Runs before the signals are connected below, so adding the entries starts none of the slots.
    buildFeatureClassList();
    QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    if (m_ui->featureClassCombo->count() == 0) {
        // Nothing to theme: a theme must not be made from the empty configuration.
        if (ok)
            ok->setEnabled(false);
        return;
    }
    m_ui->cbPaletteType->clear();
    m_ui->cbPaletteType->addItem(tr("HSV CCW"), ColorUtil::HSVIncreasingHue);
    m_ui->cbPaletteType->addItem(tr("HSV CW"), ColorUtil::HSVDecreasingHue);
    m_ui->cbPaletteType->addItem(tr("RGB"), ColorUtil::RGBInterpolation);
    m_ui->cbPaletteType->addItem(tr("User Defined"), theming::kUserDefinedPalette);
    // Called directly because the combos are not connected yet. It fills the columns,
    // distributions, value range and preview for the first class.
    onFeatureClassChanged(0);

    using Combo = void (QComboBox::*)(int);
    const Combo changed = &QComboBox::currentIndexChanged;
    connect(m_ui->featureClassCombo, changed, this, &NewThemeDlg::onFeatureClassChanged);
    connect(m_ui->propertyCombo, changed, this, &NewThemeDlg::onPropertyChanged);
    connect(m_ui->distributionCombo, changed, this, &NewThemeDlg::onDistributionChanged);
    connect(m_ui->cbPaletteType, changed, this, &NewThemeDlg::onColorTableTypeChanged);
    // Picks the slot without arguments, which opens the colour prompt; the one taking a QColor
    // serves both the prompt and a given colour.
    connect(m_ui->startColorBtn, &QPushButton::clicked, this,
            qOverload<>(&NewThemeDlg::onSetStartColor));
    connect(m_ui->endColorBtn, &QPushButton::clicked, this,
            qOverload<>(&NewThemeDlg::onSetEndColor));
    connect(m_ui->bttConfigureUserColors, &QPushButton::clicked, this,
            &NewThemeDlg::onSetUserColor);
    connect(m_ui->numRulesSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &NewThemeDlg::onNumRulesChanged);
    connect(m_ui->transparencySlider, &QSlider::valueChanged, this,
            &NewThemeDlg::onTransparencyChanged);
    connect(m_ui->themeNameEdit, &QLineEdit::textChanged, this, &NewThemeDlg::updateUIStates);
}

NewThemeDlg::~NewThemeDlg() = default;

// Walks the explorer tree: categories at the top, feature types below them, subsets below those.
// Types without features are left out together with their subsets.
void NewThemeDlg::buildFeatureClassList() {
    if (!m_explorerModel)
        return;
    for (int c = 0; c < m_explorerModel->rowCount(); ++c) {
        QStandardItem* category = m_explorerModel->item(c, 0);
        if (!category)
            continue;
        for (int r = 0; r < category->rowCount(); ++r) {
            QStandardItem* type = category->child(r, 0);
            if (!type)
                continue;
            const std::wstring className = type->data(MxClassNameRole).toString().toStdWString();
            if (!HoldsFeatures(className, nullptr))
                continue;
            QString text = type->text();
            if (text.isEmpty())
                text = QString::fromStdWString(className);
            // A persistent index keeps pointing at the item when rows are added or removed
            // elsewhere in the tree while the dialog is open.
            m_ui->featureClassCombo->addItem(
                text, QVariant::fromValue(QPersistentModelIndex(type->index())));
            addSubsetEntries(type, 0, className);
        }
    }
}

// Adds the subsets below parent, depth first, so that a nested subset follows the one it belongs
// to in the list. A subset without features is skipped with everything below it.
void NewThemeDlg::addSubsetEntries(QStandardItem* parent, int depth,
                                   const std::wstring& className) {
    for (int r = 0; r < parent->rowCount(); ++r) {
        auto* subset = dynamic_cast<SubTypeItem*>(parent->child(r, 0));
        if (!subset)
            continue;
        FdoPtr<FdoFilter> filter(ParseFilter(subset->fdoExpressionPath().toStdWString()));
        if (!HoldsFeatures(className, filter.p))
            continue;
        const QString text =
            QString(depth + 1, QLatin1Char(' ')) + QStringLiteral("- %1").arg(subset->text());
        m_ui->featureClassCombo->addItem(
            text, QVariant::fromValue(QPersistentModelIndex(subset->index())));
        addSubsetEntries(subset, depth + 1, className);
    }
}

// Takes the class and filter from the chosen entry, refills the columns and hands on to
// onPropertyChanged. A subset entry supplies a filter; a plain class leaves it empty, which stands
// for all its features.
void NewThemeDlg::onFeatureClassChanged(int index) {
    if (index < 0 || index >= m_ui->featureClassCombo->count())
        return;
    const QModelIndex item =
        m_ui->featureClassCombo->itemData(index).value<QPersistentModelIndex>();
    m_className = item.data(MxClassNameRole).toString().toStdWString();
    const auto* subset =
        m_explorerModel ? dynamic_cast<const SubTypeItem*>(m_explorerModel->itemFromIndex(item))
                        : nullptr;
    m_subsetFilter = subset ? subset->fdoExpressionPath().toStdWString() : std::wstring();

    QComboBox* properties = m_ui->propertyCombo;
    {
        // Filled whole before the cascade runs once, below.
        const QSignalBlocker blocker(properties);
        properties->clear();
        const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
        const fdo::TableDef* def = db ? db->Schema()[m_className.c_str()] : nullptr;
        for (int c = 0; def && c < def->ColumnCount(); ++c) {
            const fdo::ColumnDef& column = (*def)[c];
            if (column.Type() == fdo::ColumnDef::Geometry)
                continue;
            const std::wstring name = column.Name();
            std::wstring display = db->GetSchemaInfo().displayName(name);
            if (display.empty())
                display = name;
            // The display name is shown and the raw column name stored, since queries and the
            // config need the raw one.
            properties->addItem(QString::fromStdWString(display), QString::fromStdWString(name));
        }
        properties->model()->sort(0, Qt::AscendingOrder);
        properties->setCurrentIndex(properties->count() > 0 ? 0 : -1);
    }
    // Called directly because the blocked combo sent no signal. With no columns this clears the
    // distributions and stops.
    onPropertyChanged(0);
}

void NewThemeDlg::onPropertyChanged(int index) {
    QComboBox* distributions = m_ui->distributionCombo;
    {
        const QSignalBlocker blocker(distributions);
        distributions->clear();
    }
    if (index < 0 || index >= m_ui->propertyCombo->count())
        return;
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    const fdo::TableDef* def = db ? db->Schema()[m_className.c_str()] : nullptr;
    const std::wstring columnName = m_ui->propertyCombo->itemData(index).toString().toStdWString();
    const fdo::ColumnDef* column = def ? (*def)[columnName.c_str()] : nullptr;
    if (!column || column->Type() == fdo::ColumnDef::Geometry)
        return;
    {
        const QSignalBlocker blocker(distributions);
        // Numeric columns get the types up to Jenks, others just Individual and Quantile, because
        // the remaining ones calculate with the values. The loop depends on the order of the enum.
        const int last = IsNumeric(column->Type()) ? Jenks : Quantile;
        for (int type = Individual; type <= last; ++type)
            distributions->addItem(DistributionName(type), type);
        // Types are added in enum order from Individual, so the combo's index doubles as the type,
        // and onDistributionChanged reads it that way. This needs Individual to be 0; adding
        // entries in another order would break it.
        distributions->setCurrentIndex(Quantile);
    }
    onDistributionChanged(Quantile);
}

// Queries the distinct values of the column and derives from them the shown range, the rule limit
// and whether there is anything to colour.
void NewThemeDlg::onDistributionChanged(int type) {
    if (type < 0)
        return;
    const std::wstring column = m_ui->propertyCombo->currentData().toString().toStdWString();
    FdoPtr<FdoFilter> filter(ParseFilter(m_subsetFilter));
    // Individual and Quantile also ask for the null value; the others do without it.
    const bool withNull = type == Individual || type == Quantile;
    std::set<fdo::Value> values;
    if (fdo::Table* table = PooledTable(m_className))
        table->GetDistinctValues(values, column.c_str(), withNull, filter.p);

    const int distinct = static_cast<int>(values.size());
    m_ruleCount = distinct;
    QString minText, maxText;
    if (!values.empty()) {
        // The set is sorted, so its ends are the minimum and maximum. A null has no text and is
        // expected in front: for null, 3 and 9 the range shown is 3 to 9, while the distinct count
        // is 3.
        auto first = values.begin();
        minText = ValueText(*first);
        if (withNull && values.size() > 1 && minText.isEmpty())
            minText = ValueText(*std::next(first));
        maxText = ValueText(*values.rbegin());
    }
    // Decided by the largest value: if even that has no text, there is nothing to colour.
    m_hasValues = !maxText.isEmpty();
    m_ui->minValEdit->setText(minText.isEmpty() ? tr("<empty>") : minText);
    m_ui->maxValEdit->setText(maxText.isEmpty() ? tr("<empty>") : maxText);

    {
        // There can be no more rules than distinct values. With 40 of them the limit is 40 for any
        // type, but Individual starts with 40 rules and the other types with 6. The signal is held
        // back because onNumRulesChanged is called at the end.
        const QSignalBlocker blocker(m_ui->numRulesSpinBox);
        m_ui->numRulesSpinBox->setMaximum(distinct);
        if (type != Individual && m_ruleCount > kMaxGeneratedRules)
            m_ruleCount = kMaxGeneratedRules;
        m_ui->numRulesSpinBox->setValue(m_ruleCount);
    }

    // A rule per value may be more than a user-defined palette allows. This is checked before the
    // type is stored, so m_distributionType still holds the last accepted one.
    if (type == Individual && m_paletteType == theming::kUserDefinedPalette &&
        m_ruleCount > kMaxUserDefinedRules) {
        warn(tr("To many individual values.\nUser defined colors are supported for at most %1 "
                "rules.")
                 .arg(kMaxUserDefinedRules));
        // Brings the previous distribution back, which runs this slot for it.
        m_ui->distributionCombo->setCurrentIndex(m_distributionType);
        return;
    }

    m_ui->distributionCombo->setEnabled(m_hasValues);
    m_ui->numRulesSpinBox->setEnabled(m_hasValues);
    m_ui->startColorBtn->setEnabled(m_hasValues);
    m_ui->endColorBtn->setEnabled(m_hasValues);
    m_ui->transparencySlider->setEnabled(m_hasValues);
    m_ui->cbPaletteType->setEnabled(m_hasValues);
    if (QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(m_hasValues);
    m_ui->bttConfigureUserColors->setEnabled(m_ui->bttConfigureUserColors->isEnabled() &&
                                             m_hasValues);
    m_distributionType = type;
    // The spin box was changed with its signal blocked, so its slot is run here; it also redraws
    // the preview.
    onNumRulesChanged(m_ruleCount);
}

void NewThemeDlg::onColorTableTypeChanged(int index) {
    if (index < 0)
        return;
    const int wanted = m_ui->cbPaletteType->itemData(index).toInt();
    if (wanted == theming::kUserDefinedPalette && m_ruleCount > kMaxUserDefinedRules) {
        warn(tr("Invalid color table type.\nUser defined colors are supported for at most %1 "
                "rules.")
                 .arg(kMaxUserDefinedRules));
        // m_paletteType still holds the last accepted type. Selecting its entry runs this slot
        // again, which restores the buttons and preview; the first entry stands in if it cannot be
        // found.
        int previous = FindData(m_ui->cbPaletteType, m_paletteType);
        if (previous < 0 || previous == index)
            previous = 0;
        m_ui->cbPaletteType->setCurrentIndex(previous);
        return;
    }
    m_paletteType = wanted;
    updatePreview();
    // The start and end colours have no say in a user-defined table, so they give way to the
    // button that edits the colours one by one.
    const bool user = m_paletteType == theming::kUserDefinedPalette;
    m_ui->bttConfigureUserColors->setEnabled(user);
    m_ui->startColorBtn->setEnabled(!user);
    m_ui->endColorBtn->setEnabled(!user);
}

void NewThemeDlg::onNumRulesChanged(int count) {
    if (m_paletteType == theming::kUserDefinedPalette && count > kMaxUserDefinedRules) {
        {
            const QSignalBlocker blocker(m_ui->numRulesSpinBox);
            // Shows the last accepted count again; unblocked, setValue could run this slot a
            // second time.
            m_ui->numRulesSpinBox->setValue(m_ruleCount);
        }
        warn(tr("Invalid number of rules.\nUser defined colors are supported for at most %1 "
                "rules.")
                 .arg(kMaxUserDefinedRules));
        return;
    }
    m_ruleCount = count;
    if (m_hasValues) {
        showColor(m_ui->startColorEdit, m_startColor);
        // With one rule the end field mirrors the start colour and its button is locked.
        // m_endColor itself is kept and shows again when there are two or more rules.
        if (count == 1) {
            showColor(m_ui->endColorEdit, m_startColor);
            m_ui->endColorBtn->setEnabled(false);
        } else {
            showColor(m_ui->endColorEdit, m_endColor);
            m_ui->endColorBtn->setEnabled(m_ui->cbPaletteType->currentData().toInt() !=
                                          theming::kUserDefinedPalette);
        }
    } else {
        const QColor background = palette().color(QPalette::Window);
        showColor(m_ui->startColorEdit, background);
        showColor(m_ui->endColorEdit, background);
    }
    updatePreview();
}

// Writes to color when the user accepts; on cancel it returns false and leaves color alone. The
// alpha travels both ways through rgba and fromRgba.
bool NewThemeDlg::chooseColor(QColor& color, const QString& title) {
    UiPrompt::Color request;
    request.title = title.toStdWString();
    request.initial = color.rgba();
    request.alpha = true;
    request.parent = static_cast<QWidget*>(this);
    const UiPrompt::ColorAnswer answer = UiPrompt::Current()->color(request);
    if (!answer.accepted)
        return false;
    color = QColor::fromRgba(answer.argb);
    return true;
}

void NewThemeDlg::onSetStartColor(QColor color) {
    // An invalid colour is the signal to ask the user, starting from the current one; a valid
    // colour is taken as it is.
    if (!color.isValid()) {
        color = m_startColor;
        if (!chooseColor(color, tr("Select start color")))
            return;
    }
    m_startColor = color;
    showColor(m_ui->startColorEdit, m_startColor);
    if (m_ruleCount == 1)
        showColor(m_ui->endColorEdit, m_startColor);
    updatePreview();
}

void NewThemeDlg::onSetStartColor() {
    onSetStartColor(QColor());
}

void NewThemeDlg::onSetEndColor(QColor color) {
    if (!color.isValid()) {
        color = m_endColor;
        if (!chooseColor(color, tr("Select end color")))
            return;
    }
    m_endColor = color;
    showColor(m_ui->endColorEdit, m_endColor);
    updatePreview();
}

void NewThemeDlg::onSetEndColor() {
    onSetEndColor(QColor());
}

void NewThemeDlg::onTransparencyChanged(int value) {
    m_transparency = value;
    updatePreview();
}

void NewThemeDlg::showColor(QLineEdit* field, const QColor& color) {
    QPalette colors = field->palette();
    colors.setColor(QPalette::Base, color);
    field->setPalette(colors);
}

// Brings m_colorTable to one colour per rule. Computed palettes start afresh from the start and
// end colours, so their old entries do not matter; a user-defined table is the user's own work and
// is just resized.
void NewThemeDlg::updateColorTable() {
    const auto count = static_cast<std::size_t>(m_ruleCount > 0 ? m_ruleCount : 0);
    if (m_paletteType != theming::kUserDefinedPalette) {
        Color4B from, to;
        ColorConversion::QColor2Color4B(m_startColor, from);
        ColorConversion::QColor2Color4B(m_endColor, to);
        m_colorTable.clear();
        EnumerateIntoPushBackContainer<Color4B, std::vector<Color4B>> sink(&m_colorTable);
        ColorUtil::CreateProgressionPalette(
            sink, from, to, static_cast<unsigned>(count),
            static_cast<ColorUtil::EColorPaletteType>(m_paletteType));
        return;
    }
    // Hand-picked colours are kept; new rules repeat the last one (opaque grey for none).
    const Color4B fill = m_colorTable.empty() ? Color4B(128, 128, 128, 255) : m_colorTable.back();
    // Shrinking drops colours for good: going from 5 rules to 3 and back to 5 fills the last two
    // with the third colour.
    m_colorTable.resize(count, fill);
}

void NewThemeDlg::updatePreview() {
    if (m_hasValues) {
        updateColorTable();
        m_preview->setColors(m_colorTable, static_cast<std::uint16_t>(m_transparency));
    } else {
        m_preview->setColors({}, 0);
    }
}

// Edits the colours one by one in a second dialog. That dialog needs a theme with buckets, so one
// is made from the present settings, and the chosen colours are read back from it.
void NewThemeDlg::onSetUserColor() {
    QCoreApplication::processEvents();
    std::shared_ptr<ThemingItem> theme;
    {
        const WaitCursorScope wait;
        ThemingConfig config;
        getConfig(config);
        theme = ThemingFactory::Instance().Create(ModelCity::GetActiveCityDb(), config);
        if (!theme)
            return;
        // It colours nothing: it only lends its buckets to the colour table.
        theme->setEnabled(false);
        theming::RefreshInBackground(theme, tr("Pre-calculating theme..."));
    }
    UserColorTableDlg dialog(theme, this);
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = "orv::UserColorTableDlg";
    // On cancel the theme goes away with its edits, and m_colorTable is still as it was.
    if (UiPrompt::Current()->dialog(request) != QDialog::Accepted)
        return;
    m_colorTable = theme->getColorTable();
    if (!m_colorTable.empty()) {
        // The ends of the table become the start and end colours, so a later switch to a computed
        // palette runs between them.
        ColorConversion::Color4B2QColor(m_colorTable.front(), m_startColor);
        ColorConversion::Color4B2QColor(m_colorTable.back(), m_endColor);
    }
    showColor(m_ui->startColorEdit, m_startColor);
    showColor(m_ui->endColorEdit, m_endColor);
    updatePreview();
}

void NewThemeDlg::warn(const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = QCoreApplication::applicationName().toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = static_cast<QWidget*>(this);
    UiPrompt::Ask(box);
}

// Checks the name before closing. A taken name is replaced by a free one if the user agrees;
// otherwise the dialog stays open.
void NewThemeDlg::accept() {
    // With no class holding features there is nothing a theme could be made of.
    if (m_ui->featureClassCombo->count() == 0)
        return;
    const QString name = m_ui->themeNameEdit->text();
    UiPrompt::Message box;
    box.title = tr("Theme properties").toStdWString();
    box.parent = static_cast<QWidget*>(this);
    if (name.isEmpty()) {
        box.icon = UiPrompt::Icon::Warning;
        box.text = tr("Theme name can't be empty.").toStdWString();
        box.buttons = UiPrompt::Ok;
        UiPrompt::Ask(box);
        return;
    }
    const std::wstring typed = name.toStdWString();
    // A theme being edited already holds its own name, so the uniqueness check would report a
    // clash with itself.
    if (!m_nameBeforeEditing.empty() && typed == m_nameBeforeEditing) {
        QDialog::accept();
        return;
    }
    std::wstring unique = typed;
    const std::shared_ptr<Themings> themings = ActiveThemings();
    // unique comes back changed when the name was taken; without an active view there is nothing
    // to compare with.
    if (!themings || themings->ensureUniqueName(unique)) {
        QDialog::accept();
        return;
    }
    box.icon = UiPrompt::Icon::Information;
    box.text = tr("Do you want to rename \"%1\" to \"%2\"?<br>                      There is "
                  "already a theme with the same name.")
                   .arg(name, QString::fromStdWString(unique))
                   .toStdWString();
    box.buttons = UiPrompt::Ok | UiPrompt::Cancel;
    if (UiPrompt::Ask(box) != UiPrompt::Ok)
        return;
    // getConfig reads the name from this field, so the new name must be in it before the dialog
    // closes.
    m_ui->themeNameEdit->setText(QString::fromStdWString(unique));
    QDialog::accept();
}

void NewThemeDlg::updateUIStates() {
    if (QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(!m_ui->themeNameEdit->text().trimmed().isEmpty());
}

// Loads a stored theme into the dialog. The steps must keep their order, since a selection runs
// the slots that refill what is searched next: class before column, column before distribution,
// distribution before the number of rules. On a mismatch it returns false and leaves the dialog
// partly filled.
bool NewThemeDlg::initFromConfig(const ThemingConfig& config) {
    // Not shown in the dialog; kept so that getConfig can pass them on unchanged.
    m_priority = config.priority;
    m_enabled = config.enabled;
    m_nameBeforeEditing = config.name;
    m_ui->themeNameEdit->setText(QString::fromStdWString(config.name));

    const auto* explorer = qobject_cast<const ModelExplorerModel*>(m_explorerModel);
    const QString className = QString::fromStdWString(config.className);
    const QString subsetPath = QString::fromStdWString(config.subsetPath);
    auto selectEntry = [this](const QModelIndex& target) {
        // An invalid index would equal an entry whose own item has gone, so it is refused first.
        if (!target.isValid())
            return false;
        QComboBox* combo = m_ui->featureClassCombo;
        for (int i = 0; i < combo->count(); ++i)
            if (QModelIndex(combo->itemData(i).value<QPersistentModelIndex>()) == target) {
                combo->setCurrentIndex(i);
                return true;
            }
        return false;
    };
    const QModelIndex wanted =
        explorer ? explorer->getModelExplorerItemIndex(className, subsetPath) : QModelIndex();
    if (!selectEntry(wanted)) {
        if (subsetPath.isEmpty()) {
            ORV_LOG_DEBUG("error during init from class: " << className.toStdString());
            return false;
        }
        // The subset is gone, so the entry of its class is selected instead and the choice is
        // locked.
        if (!explorer || !selectEntry(explorer->getModelExplorerItemIndex(className)))
            return false;
        m_ui->featureClassCombo->setEnabled(false);
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Edit Themes").toStdWString();
        box.text = tr("The underlying subset doesn't exists anymore,\nbut it can still be used.")
                       .toStdWString();
        box.buttons = UiPrompt::Ok;
        box.parent = static_cast<QWidget*>(this);
        UiPrompt::Ask(box);
    }

    const int property =
        FindData(m_ui->propertyCombo, QString::fromStdWString(config.propertyName));
    if (property < 0) {
        ORV_LOG_ERROR("error during init from property name: "
                      << QString::fromStdWString(config.propertyName).toStdString());
        return false;
    }
    m_ui->propertyCombo->setCurrentIndex(property);

    const int distribution = FindData(m_ui->distributionCombo, static_cast<int>(config.type));
    if (distribution < 0) {
        ORV_LOG_ERROR("error during init from distribution type: "
                      << DistributionName(config.type).toStdString());
        return false;
    }
    m_ui->distributionCombo->setCurrentIndex(distribution);

    const int palette = FindData(m_ui->cbPaletteType, static_cast<int>(config.paletteType));
    if (palette < 0) {
        ORV_LOG_ERROR(
            "error during init from progression type: " << static_cast<int>(config.paletteType));
        return false;
    }
    m_ui->cbPaletteType->setCurrentIndex(palette);

    QSpinBox* rules = m_ui->numRulesSpinBox;
    // Widened first, so that a count too large for an int fails the range check instead of turning
    // negative.
    const auto buckets = static_cast<long long>(config.bucketCount);
    // The maximum is the number of distinct values found now, so a theme stored with 12 rules
    // fails if the column has just 9 values left.
    if (buckets < rules->minimum() || buckets > rules->maximum()) {
        ORV_LOG_ERROR("error during init from number of buckets: " << config.bucketCount);
        return false;
    }
    rules->setValue(static_cast<int>(config.bucketCount));

    if (config.transparency > 100) {
        ORV_LOG_ERROR("error during init from transparency: " << config.transparency);
        return false;
    }
    m_ui->transparencySlider->setValue(config.transparency);

    // Restored last: the selections above can run updatePreview, which rewrites m_colorTable for
    // the states in between.
    m_paletteType = static_cast<int>(config.paletteType);
    m_colorTable = config.colorTable;
    if (!m_colorTable.empty()) {
        // A computed palette is rebuilt by updatePreview from these two colours; a user-defined
        // one keeps the table.
        ColorConversion::Color4B2QColor(m_colorTable.front(), m_startColor);
        ColorConversion::Color4B2QColor(m_colorTable.back(), m_endColor);
    }
    showColor(m_ui->startColorEdit, m_startColor);
    showColor(m_ui->endColorEdit, m_ruleCount == 1 ? m_startColor : m_endColor);
    updatePreview();
    return true;
}

// Mixes widget values with members: the distribution and palette come from the last accepted
// choice, not from the combos.
void NewThemeDlg::getConfig(ThemingConfig& config) const {
    config.type = static_cast<ThemingDistributionType>(m_distributionType);
    config.name = m_ui->themeNameEdit->text().toStdWString();
    const QModelIndex item = m_ui->featureClassCombo->currentData().value<QPersistentModelIndex>();
    config.className = item.data(MxClassNameRole).toString().toStdWString();
    const auto* subset =
        m_explorerModel ? dynamic_cast<const SubTypeItem*>(m_explorerModel->itemFromIndex(item))
                        : nullptr;
    // For a plain class the subset fields are left untouched, so the caller should pass a fresh
    // config.
    if (subset) {
        config.subsetPath = subset->subsetPath().toStdWString();
        config.subsetName = subset->text().toStdWString();
        config.subsetExpression = subset->fdoExpressionPath().toStdWString();
    }
    config.propertyName = m_ui->propertyCombo->currentData().toString().toStdWString();
    config.bucketCount = static_cast<std::uint32_t>(m_ui->numRulesSpinBox->value());
    config.transparency = static_cast<std::uint16_t>(m_ui->transparencySlider->value());
    config.paletteType = static_cast<ColorUtil::EColorPaletteType>(m_paletteType);
    config.colorTable = m_colorTable;
    config.enabled = m_enabled;
    config.priority = m_priority;
}

std::shared_ptr<ThemingItem> NewThemeDlg::createTheme() {
    // The result is Accepted once accept has gone through, so a cancelled dialog yields no theme.
    if (result() != QDialog::Accepted)
        return nullptr;
    ThemingConfig config;
    getConfig(config);
    return ThemingFactory::Instance().Create(ModelCity::GetActiveCityDb(), config);
}

} // namespace orv
