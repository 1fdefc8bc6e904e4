/*
 * Lets the user pick an FDO provider and type a connection string, then passes both to the generic
 * data provider. The constructor fills the combo box from the provider registry and keeps each
 * provider's internal name as item data, which getProviderName() reads back. Edits of the
 * connection string are announced through readyForConnectChanged(), and isReadyForConnect() gives
 * the answer. The last chosen index is shared by all pages of this kind during one run.
 */
#include "DataSources/GenericConnectionWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/FdoProviders.h"
#include "svcoreapi/Import/GenericFdoDataProvider.h"
#include "ui_GenericConnectionWidget.h"

namespace orv {

namespace {

// For the run only, never written.
int g_lastProvider = -1;

// Providers this page does not offer: rasters, ODBC and what cannot be listed as features.
const wchar_t* const kExcluded[] = {L"OSGeo.WMS", L"OSGeo.ODBC", L"Velmora.Raster",
                                    L"Velmora.SqlServer", L"OSGeo.Gdal"};

// Looks for the excluded text anywhere in the name, so that a name with a version behind it, such
// as "OSGeo.Gdal.3.8", is caught too. The comparison is case-sensitive.
bool Excluded(const std::wstring& name) {
    for (const wchar_t* excluded : kExcluded) {
        if (name.find(excluded) != std::wstring::npos)
            return true;
    }
    return false;
}

} // namespace

GenericConnectionWidget::GenericConnectionWidget(
    api::CoreCityModel* model, std::shared_ptr<api::GenericFdoDataProvider> provider,
    QWidget* parent)
    : ConnectionWidget(QStringLiteral("GenericConnectionWidget"), model, parent),
      m_form(std::make_shared<Ui_GenericConnectionWidget>()), m_provider(std::move(provider)) {
    m_form->setupUi(this);
    // Without a registry the provider list is taken as null and the combo box stays empty, which
    // isReadyForConnect() reports as not ready.
    FdoPtr<IProviderRegistry> registry = FdoFeatureAccessManager::GetProviderRegistry();
    if (const FdoProviderCollection* providers = registry ? registry->GetProviders() : nullptr) {
        for (FdoInt32 i = 0; i < providers->GetCount(); ++i) {
            FdoPtr<FdoProvider> entry = providers->GetItem(i);
            const std::wstring name = entry->GetName();
            if (name.empty() || Excluded(name))
                continue;
            // The user sees the display name; the internal name travels as item data because
            // connecting needs that one.
            m_form->comboProvider->addItem(QString::fromStdWString(entry->GetDisplayName()),
                                           QString::fromStdWString(name));
        }
    }
    m_form->comboProvider->setCurrentIndex(0);
    const int count = m_form->comboProvider->count();
    // An index remembered from an earlier page may no longer fit: 5 with only four entries falls
    // back to 0, as does the initial -1.
    m_form->comboProvider->setCurrentIndex(
        g_lastProvider >= 0 && g_lastProvider < count ? g_lastProvider : 0);
    // Connected only after the initial selection, so that falling back to 0 above does not
    // overwrite the remembered index.
    connect(m_form->comboProvider, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &GenericConnectionWidget::onSelectProvider);
    connect(m_form->leConnectionString, &QLineEdit::textChanged, this,
            &GenericConnectionWidget::onConnectionStringChanged);
}

GenericConnectionWidget::~GenericConnectionWidget() = default;

bool GenericConnectionWidget::isReadyForConnect() const {
    return m_form->comboProvider->currentIndex() != -1 && !getConnectionStringText().isEmpty();
}

void GenericConnectionWidget::connectDataSource(ConfigSink& sink) {
    if (!isReadyForConnect())
        return;
    // The wide strings are named locals because connect() gets bare pointers into them, which must
    // stay valid during the call.
    const std::wstring connection = getFullConnectionString().toStdWString();
    const std::wstring provider = getProviderName().toStdWString();
    const QString configurationText = m_form->leConfigurationString->text();
    const std::wstring configuration = configurationText.toStdWString();
    // An empty configuration field is passed as null, not as an empty string.
    m_provider->connect(m_model, sink, connection.c_str(), provider.c_str(),
                        configurationText.isEmpty() ? nullptr : configuration.c_str());
}

QString GenericConnectionWidget::getDataSourceName() const {
    return maskPasswords(getConnectionStringText());
}

QString GenericConnectionWidget::getProviderName() const {
    return m_form->comboProvider->currentData().toString();
}

QString GenericConnectionWidget::getConnectionStringText() const {
    return m_form->leConnectionString->text().trimmed();
}

// Splits the text at semicolons and looks for a key containing "file" in any case.
// "File=C:\data\a.sdf" is returned as typed, while the bare path "C:\data\a.sdf" has no key and is
// built into a connection string for the selected provider. An equals sign at the very start of a
// part does not count, since no key stands before it.
QString GenericConnectionWidget::getFullConnectionString() const {
    const QString text = getConnectionStringText();
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const int equals = part.indexOf(QLatin1Char('='));
        if (equals > 0 && part.left(equals).contains(QLatin1String("file"), Qt::CaseInsensitive))
            return text;
    }
    const std::wstring provider = getProviderName().toStdWString();
    const std::wstring path = text.toStdWString();
    return QString::fromStdWString(fdo::MakeConnectionString(provider.c_str(), path.c_str()));
}

QString GenericConnectionWidget::maskPasswords(const QString& connection) {
    const std::wstring text = connection.toStdWString();
    return QString::fromStdWString(FdoConnectionString::Mask(text.c_str()));
}

void GenericConnectionWidget::onSelectProvider(int index) {
    g_lastProvider = index;
}

void GenericConnectionWidget::onConnectionStringChanged(const QString&) {
    emit readyForConnectChanged();
}

} // namespace orv
