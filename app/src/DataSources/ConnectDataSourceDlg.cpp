/*
 * Builds one page per connection type in a stacked widget and uses the position in the combo box
 * as the common key of list, page map and current type. The constructor makes the first selection
 * by hand; later ones arrive through onSelectConnection. The OK button, the source name and the
 * connect call all go through currentPage, which yields the shown page only while it reports
 * itself ready. The caller must therefore pull configurations and name while the dialog still
 * exists.
 */
#include "DataSources/ConnectDataSourceDlg.h"

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "DataSources/GenericConnectionWidget.h"
#include "DataSources/ServerConnectionWidget.h"
#include "DataSources/WSConnectionWidget.h"
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoPtr.h"
#include "svcoreapi/Import/FdoServerDataProvider.h"
#include "svcoreapi/Import/GenericFdoDataProvider.h"
#include "ui_ConnectDataSourceDlg.h"

namespace orv {

namespace {

// For the run only, never written: the next dialog opens on the type chosen last.
int g_lastType = -1;

// Static texts: the server providers keep the pointer, not a copy.
const wchar_t kPostgreSql[] = L"OSGeo.PostgreSQL";
const wchar_t kMySql[] = L"OSGeo.MySQL";
const wchar_t kOracle[] = L"Velmora.Oracle";
const wchar_t kSqlServer[] = L"OSGeo.SQLServerSpatial";
const wchar_t kWfs[] = L"OSGeo.WFS";

// Whether the provider's library lies beside the program's, where connections come from.
bool ProviderInstalled(const wchar_t* name) {
    // The name must match exactly, case included. Without a registry or a provider list the answer
    // is false, so the type ends up listed but disabled.
    FdoPtr<IProviderRegistry> registry = FdoFeatureAccessManager::GetProviderRegistry();
    const FdoProviderCollection* providers = registry ? registry->GetProviders() : nullptr;
    for (FdoInt32 i = 0; providers && i < providers->GetCount(); ++i) {
        FdoPtr<FdoProvider> entry = providers->GetItem(i);
        if (entry && std::wcscmp(entry->GetName(), name) == 0)
            return true;
    }
    return false;
}

} // namespace

ConnectDataSourceDlg::ConnectDataSourceDlg(api::CoreCityModel* model, QWidget* parent)
    : QDialog(parent), m_form(std::make_shared<Ui_ConnectDataSourceDlg>()), m_model(model) {
    m_form->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_form->pbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_form->pbCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* types = qobject_cast<QStandardItemModel*>(m_form->comboConnectionType->model());
    // A type whose provider this installation lacks stays in the list, switched off, and says
    // why when the pointer rests on it.
    auto add = [this, types](ConnectionWidget* page, const QString& text, const QString& missing) {
        connect(page, &ConnectionWidget::readyForConnectChanged, this,
                &ConnectDataSourceDlg::onReadyForConnectChanged);
        m_form->swConn->addWidget(page);
        // The count before addItem is the position the new item gets: with two types listed, the
        // next page is stored under 2. Adding the item first would shift each key by one.
        const int index = m_form->comboConnectionType->count();
        m_form->comboConnectionType->addItem(text, QVariant());
        if (!missing.isEmpty()) {
            if (QStandardItem* item = types ? types->item(index) : nullptr) {
                item->setEnabled(false);
                item->setToolTip(missing);
            }
        }
        m_pages[index] = page;
    };
    // What can connect here first, the servers without a provider last.
    const std::vector<std::pair<const wchar_t*, const char*>> servers = {
        {kPostgreSql, "PostgreSqlConnectionWidget"},
        {kMySql, "MySqlConnectionWidget"},
        {kOracle, "OracleConnectionWidget"},
        {kSqlServer, "SqlServerSpatialConnectionWidget"}};
    // Captures by reference, so it must not outlive the constructor. An installed provider gives
    // an empty reason, which is what makes add leave the item enabled.
    auto addServer = [&](const std::pair<const wchar_t*, const char*>& server) {
        auto provider = std::make_shared<api::FdoServerDataProvider>(server.first);
        const QString text = QString::fromWCharArray(provider->getFriendlyName());
        const QString missing =
            ProviderInstalled(server.first)
                ? QString()
                : tr("This installation has no provider for %1 databases.").arg(text);
        add(new ServerConnectionWidget(QString::fromLatin1(server.second), model, provider, this),
            text, missing);
    };
    for (const auto& server : servers)
        if (ProviderInstalled(server.first))
            addServer(server);
    add(new WSConnectionWidget(QStringLiteral("WfsConnectionWidget"), model,
                               std::make_shared<api::FdoServerDataProvider>(kWfs), this),
        tr("WFS"),
        ProviderInstalled(kWfs)
            ? QString()
            : tr("This installation has no provider for web feature services."));
    add(new GenericConnectionWidget(model, std::make_shared<api::GenericFdoDataProvider>(), this),
        tr("Generic"), QString());
    // The condition is the exact opposite of the first loop's, so each server is listed once, in
    // one loop or the other.
    for (const auto& server : servers)
        if (!ProviderInstalled(server.first))
            addServer(server);

    m_currentType = -1;
    // The type chosen last, unless it cannot be chosen: then the first that can.
    int first = std::max(g_lastType, 0);
    if (first >= m_form->comboConnectionType->count() || !typeEnabled(first))
        first = 0;
    // Stops at the last entry at the latest. With no server provider and no WFS provider the list
    // starts with WFS (0, disabled) and Generic (1, enabled), so the loop moves from 0 to 1.
    while (first + 1 < m_form->comboConnectionType->count() && !typeEnabled(first))
        ++first;
    m_form->comboConnectionType->setCurrentIndex(first);
    // Connected only after the index is set, so the slot does not run for the initial choice; the
    // block below shows that page and records the type instead.
    connect(m_form->comboConnectionType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConnectDataSourceDlg::onSelectConnection);
    const int index = m_form->comboConnectionType->currentIndex();
    if (index != m_currentType) {
        m_form->swConn->setCurrentWidget(m_pages.value(index));
        m_currentType = index;
        g_lastType = index;
    }
}

// An index without an item counts as disabled, as does a list whose model is not a
// QStandardItemModel.
bool ConnectDataSourceDlg::typeEnabled(int index) const {
    const auto* types =
        qobject_cast<const QStandardItemModel*>(m_form->comboConnectionType->model());
    const QStandardItem* item = types ? types->item(index) : nullptr;
    return item && item->isEnabled();
}

ConnectDataSourceDlg::~ConnectDataSourceDlg() = default;

// Null while the shown page is not ready, so callers need no readiness check of their own but must
// handle null.
ConnectionWidget* ConnectDataSourceDlg::currentPage() const {
    auto* page = qobject_cast<ConnectionWidget*>(m_form->swConn->currentWidget());
    return page && page->isReadyForConnect() ? page : nullptr;
}

// Leaves the sink untouched when the shown page is not ready.
void ConnectDataSourceDlg::connectDataSource(ConnectionWidget::ConfigSink& sink) {
    if (ConnectionWidget* page = currentPage())
        page->connectDataSource(sink);
}

QString ConnectDataSourceDlg::getDataSourceName() const {
    ConnectionWidget* page = currentPage();
    return page ? page->getDataSourceName() : QString();
}

void ConnectDataSourceDlg::onSelectConnection(int index) {
    if (index == m_currentType)
        return;
    m_form->swConn->setCurrentWidget(m_pages.value(index));
    m_currentType = index;
    // Recorded on selection, not on OK, so a cancelled dialog also decides where the next one
    // opens.
    g_lastType = index;
}

void ConnectDataSourceDlg::onReadyForConnectChanged() {
    // Judges the shown page, whichever page sent the signal: a hidden page becoming ready does not
    // enable OK by itself.
    m_form->pbOk->setEnabled(currentPage() != nullptr);
}

} // namespace orv
