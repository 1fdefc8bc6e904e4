/*
 * Runs the desktop program's application object, joining Qt's event loop to the core application.
 * LoadSettings opens the machine and user stores and picks the locale; initialize then derives
 * folders, recent lists and limits from them and starts the services, with default stores as a
 * fallback. Commands arrive directly, from other threads or as posted events, and end up in
 * ExecuteCommandHere on the GUI thread. Recent lists and folder choices are written back to the
 * user store as they change. Quitting stops the idle timer first and then takes the services down
 * in a fixed order.
 */
#include "svframework/OrvApplication.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <QTimerEvent>
#include <QTranslator>

#include "svcore/Vec.h"
#include "svcore/coordsys/SRSUtils.h"
#include "svcore/files/File.h"
#include "svcore/runtime/LeakCheckExemption.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/ShutdownRegistry.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/runtime/Version.h"
#include "svcore/text/LocaleGuard.h"
#include "svcore/text/Utf8.h"
#include "svcore/text/wexception.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svframework/CommandEvent.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Commands/CommandFactory.h"
#include "svframework/Commands/CommandManager.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Utils/FalloWrapper.h"
#include "svframework/Utils/QtUiPrompt.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "featuredb/DbPool.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svmeshbase/LODGenerationConfig.h"

// Has to stand outside any namespace and before the type is registered below, because the macro
// specializes a Qt template.
Q_DECLARE_METATYPE(orv::Vec3d)

namespace orv {

namespace {

const char* const kIdentityFile = "identity.ini";
const char* const kRootKey = "ProductRegistryRootKey";
const char* const kMruLists = "MruLists";
const char* const kUserResourcePath = "UserResourcePath";
const char* const kUserDataSourcePath = "UserDataSourcePath";
const char* const kUserSaveAsPath = "UserSaveAsPath";
const char* const kDefaultLengthUnit = "DefaultLengthUnit";
const char* const kModelsFolder = "/Stratavo Models";
// Set (to anything but "" or "0") by developers who run the program from a build tree and want
// that tree's resources instead of the installed ones.
const char* const kDevResourcesVariable = "STRATAVO_DEV_RESOURCES";

// Shows every source text, with a prefix in front when one is set: untranslated or truncated
// texts stand out in a running user interface.
class BabelFish : public QTranslator {
public:
    BabelFish(const QString& prefix, QObject* parent)
        : QTranslator(parent), m_prefix(prefix), m_prefixIsEmpty(prefix.isEmpty()) {}
    ~BabelFish() override = default;

    QString translate(const char* /*context*/, const char* sourceText,
                      const char* /*disambiguation*/, int /*n*/) const override {
        if (m_prefixIsEmpty)
            return QString::fromUtf8(sourceText);
        return QStringLiteral("%1%2").arg(m_prefix, QString::fromLatin1(sourceText));
    }
    // A QTranslator without a loaded catalogue reports itself as empty; this one makes its texts
    // on the fly and must say otherwise to count as a working translator.
    bool isEmpty() const override { return false; }

private:
    QString m_prefix;
    bool m_prefixIsEmpty;
};

// Asks the application to let the messaging handler run the hub's queued callbacks.
class RelaylinkMessageDispatchEvent : public QEvent {
public:
    // 1000 is QEvent::User, the start of the range Qt leaves to applications. event() tells its
    // custom events apart by this number, so it must differ from CommandEvent::kType.
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1000);
    RelaylinkMessageDispatchEvent() : QEvent(kType) {}
};

// Windows language identifiers of the locales the program may run in, which usage-data
// reports carry; a locale outside the table counts as US English.
int LocaleIdOf(const QString& localeText) {
    // Allocated once and left alive, so a lookup late in shutdown cannot meet a destroyed map.
    // Keys use the hyphen form of m_localeStr: "de-AT" gives 0xC07, while "en-NZ" is not listed
    // and gives 0x409.
    static const std::map<QString, int>* table = new std::map<QString, int>{
        {"cs-CZ", 0x405}, {"da-DK", 0x406}, {"de-AT", 0xC07},  {"de-CH", 0x807}, {"de-DE", 0x407},
        {"el-GR", 0x408}, {"en-AU", 0xC09}, {"en-CA", 0x1009}, {"en-GB", 0x809}, {"en-US", 0x409},
        {"es-ES", 0xC0A}, {"es-MX", 0x80A}, {"fi-FI", 0x40B},  {"fr-CA", 0xC0C}, {"fr-CH", 0x100C},
        {"fr-FR", 0x40C}, {"hu-HU", 0x40E}, {"it-IT", 0x410},  {"ja-JP", 0x411}, {"ko-KR", 0x412},
        {"nb-NO", 0x414}, {"nl-NL", 0x413}, {"pl-PL", 0x415},  {"pt-BR", 0x416}, {"pt-PT", 0x816},
        {"ru-RU", 0x419}, {"sv-SE", 0x41D}, {"tr-TR", 0x41F},  {"zh-CN", 0x804}, {"zh-TW", 0x404},
    };
    auto it = table->find(localeText);
    return it == table->end() ? 0x409 : it->second;
}

bool DevResourcesRequested() {
    const char* value = std::getenv(kDevResourcesVariable);
    // The text is not interpreted beyond that: "false" or "no" also switches the developer
    // resources on.
    return value && *value && std::string(value) != "0";
}

// The network layer needs nothing at start-up on this platform.
void StartupNetLib() {}

// Collects the one folder text a core-API getter hands over.
class StoreIntoQString : public IEnumerate<const wchar_t*> {
public:
    // Keeps a reference, so the target must outlive the sink. If a getter handed over several
    // texts, the last would win; a null item clears the target.
    explicit StoreIntoQString(QString& target) : m_target(target) {}
    bool Enumerate(const wchar_t* const& item) override {
        m_target = item ? QString::fromWCharArray(item) : QString();
        return true;
    }

private:
    QString& m_target;
};

// Hands each core model on as the framework's model type (empty when it is another kind).
class EnumerateIntoSpDynamicCastWrapper : public IEnumerate<std::shared_ptr<api::CoreCityModel>> {
public:
    explicit EnumerateIntoSpDynamicCastWrapper(IEnumerate<std::shared_ptr<ModelCity>>& sink)
        : m_sink(sink) {}
    bool Enumerate(const std::shared_ptr<api::CoreCityModel>& item) override {
        // A model of another kind reaches the sink as an empty pointer and is not skipped, so
        // sinks must test what they receive. The sink's answer is passed back to the core
        // unchanged.
        return m_sink.Enumerate(std::dynamic_pointer_cast<ModelCity>(item));
    }

private:
    IEnumerate<std::shared_ptr<ModelCity>>& m_sink;
};

bool AskUsageDataConsent(void* parentWindow) {
    UiPrompt::Message question;
    question.icon = UiPrompt::Icon::Question;
    question.title =
        QCoreApplication::translate("orv::OrvApplication", "Usage Data").toStdWString();
    question.text = QCoreApplication::translate(
                        "orv::OrvApplication",
                        "May the program keep a record of how its features are used? The "
                        "record stays on this computer.")
                        .toStdWString();
    question.buttons = UiPrompt::Yes | UiPrompt::No;
    question.defaultButton = UiPrompt::No;
    question.parent = parentWindow;
    // Consent needs an explicit Yes; any other answer counts as a refusal, and No is the
    // preselected button.
    return UiPrompt::Ask(question) == UiPrompt::Yes;
}

} // namespace

// The offscreen platform (headless runs and tests) never frees the screen objects it makes in
// the application's constructor.
OrvApplication::OrvApplication(int& argc, char** argv)
    : QApplication(LeakCheckExemption::OpenFor(argc), argv) {
    // OpenFor ran while the argument for the base constructor was evaluated, so the exemption
    // covers QApplication's construction and ends before this object's own setup.
    LeakCheckExemption::Close();
    connect(this, &QCoreApplication::aboutToQuit, this, &OrvApplication::AppAboutToQuit);
    // A prompt service set up before the application (a batch run answering from a file, a
    // test's responder) stays in place.
    if (auto previous = UiPrompt::Install(std::make_shared<QtUiPrompt>()))
        UiPrompt::Install(previous);
    UsageDataStore::SetConsentPrompt(&AskUsageDataConsent);
}

OrvApplication::~OrvApplication() {
    // Counterpart of StartLoadingCoordinateSystems in initialize: the loading must be over before
    // the application goes away.
    SRSUtils::FinishLoadingCoordinateSystems();
    // The prompt service and the consent question are this object's; nothing may reach them
    // once it is gone.
    UsageDataStore::SetConsentPrompt(nullptr);
    // Removes the prompt service only if it is the Qt one; a service installed by someone else,
    // which the constructor left in place, stays.
    if (std::dynamic_pointer_cast<QtUiPrompt>(UiPrompt::Current()))
        UiPrompt::Install(nullptr);
    // Released here explicitly, while the rest of the application object is still intact, rather
    // than during member destruction.
    m_relaylink.reset();
}

OrvApplication* OrvApplication::Instance() {
    // The cast gives null when there is no core application yet or when it is of another type, so
    // callers have to test the result.
    return dynamic_cast<OrvApplication*>(api::CoreApplication::Instance());
}

bool OrvApplication::Initialize() {
    return initialize();
}

QString OrvApplication::GetProductName() const {
    const QString organization = GetOrganizationName();
    const QString name = GetName();
    // The space in the prefix test keeps whole words apart. With organization "Org", "Org Viewer"
    // stays as it is, "Viewer" becomes "Org Viewer", and "Organizer" becomes "Org Organizer".
    if (organization.isEmpty() || name == organization ||
        name.startsWith(organization + QLatin1Char(' ')))
        return name;
    return organization + QLatin1Char(' ') + name;
}

void OrvApplication::SetResourceDataFallback(const QString& folder) {
    // Read once, in initialize, when the settings name no usable resource folder; setting it later
    // has no effect on the folder in use.
    m_resourceFallback = folder;
}

QString OrvApplication::GetVersionString() const {
    return QStringLiteral("Stratavo %1").arg(GetMajorVersion());
}

QString OrvApplication::GetVersionNumber() const {
    // The build's version stands in for a version resource: up to four numbers of 16 bits,
    // the missing ones 0. It never changes during a run, so it is formed once.
    static const QString number = [] {
        const QStringList parts = QString::fromStdWString(CoreVersion()).split(QLatin1Char('.'));
        bool ok = !parts.isEmpty() && parts.size() <= 4;
        QStringList numbers;
        for (const QString& part : parts) {
            bool digits = !part.isEmpty();
            for (QChar c : part)
                digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // toUInt reports through the same flag, so a run of digits too long for an unsigned
            // int clears it and is rejected too.
            const uint value = digits ? part.toUInt(&digits) : 0;
            ok = ok && digits && value <= 0xFFFF;
            numbers << QString::number(value);
        }
        while (numbers.size() < 4)
            numbers << QStringLiteral("0");
        return ok ? numbers.join(QLatin1Char('.')) : QString();
    }();
    // The empty string marks an unusable version. The text is cached, but this check runs on each
    // call, so the error is logged every time and the word is translated for the current language.
    if (number.isEmpty()) {
        ORV_LOG_ERROR("Unable to retrieve application version from version info.");
        return QCoreApplication::translate("orv::OrvApplication", "Unknown");
    }
    return number;
}

int OrvApplication::GetMajorVersion() const {
    return GetReleaseYear();
}

int OrvApplication::GetPlatformBits() const {
    return static_cast<int>(sizeof(void*) * 8);
}

const QPixmap OrvApplication::GetSplashImage() const {
    return QPixmap();
}

OrvMainWindow* OrvApplication::MainWindow() const {
    return m_mainWindow.data();
}

OrvView* OrvApplication::ActiveDocumentView() const {
    const OrvMainWindow* window = MainWindow();
    return window ? window->ActiveDocumentView() : nullptr;
}

OrvView* OrvApplication::ActiveDocumentView() {
    OrvMainWindow* window = MainWindow();
    return window ? window->ActiveDocumentView() : nullptr;
}

OrvDocument* OrvApplication::ActiveDocument() const {
    // Null if any link is missing: no main window or no active view.
    const OrvView* view = ActiveDocumentView();
    return view ? view->Document() : nullptr;
}

OrvDocument* OrvApplication::ActiveDocument() {
    OrvView* view = ActiveDocumentView();
    return view ? view->Document() : nullptr;
}

QString OrvApplication::GetLocaleStr() const {
    return m_localeStr;
}

int OrvApplication::GetLocaleID() const {
    return m_localeId;
}

QObject* OrvApplication::ThisQObject() {
    return this;
}

RelaylinkHandler* OrvApplication::getRelaylinkHandler() const {
    return m_relaylink.get();
}

QSettings* OrvApplication::UserSettings() const {
    return m_userSettings;
}

QList<std::shared_ptr<ICommandActionTarget>>& OrvApplication::CommandActionTargets() {
    return m_commandActionTargets;
}

bool OrvApplication::IsUseDialogsEnabled() const {
    return m_useDialogs;
}

void OrvApplication::SetUseDialogsEnabled(bool bFlag) {
    m_useDialogs = bFlag;
}

bool OrvApplication::UpdateCommandAction(QAction*) {
    return false;
}

bool OrvApplication::ExecuteCommandAction(QAction*) {
    return false;
}

QString OrvApplication::ProgramFolder() const {
    return QCoreApplication::applicationDirPath();
}

// ---------------------------------------------------------------------------------------------
// Settings and locale

bool OrvApplication::LoadSettings() {
    // Reads the store names from the first line holding the root key. On any failure it returns
    // false before touching existing stores, and initialize opens default ones if none exist.
    const QString identityPath = ProgramFolder() + "/" + kIdentityFile;
    if (!QFileInfo(identityPath).isFile()) {
        ORV_LOG_ERROR("The 'identity.ini' configuration file is missing.");
        return false;
    }
    QFile file(identityPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ORV_LOG_ERROR("The 'identity.ini' configuration file could not be opened.");
        return false;
    }
    QStringList pieces;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.contains(QLatin1String(kRootKey), Qt::CaseSensitive)) {
            pieces = line.split('\\', Qt::KeepEmptyParts);
            break;
        }
    }
    file.close();
    // At least three pieces are needed: the part before the first backslash, the organization and
    // the application.
    if (pieces.size() <= 2) {
        ORV_LOG_ERROR(
            "The registry root key could not be loaded from the 'identity.ini' configuration "
            "file.");
        return false;
    }
    // A line "ProductRegistryRootKey=X\Org\App\V1" splits into four pieces: the first is dropped,
    // Org and App name the store files, and V1 is left over as a settings group.
    pieces.removeFirst();
    const QString organisation = pieces.takeFirst();
    const QString application = pieces.takeFirst();

    // A second load replaces the stores; the old ones are nobody else's to keep.
    delete m_systemSettings;
    delete m_userSettings;
    m_systemSettings = new QSettings(QSettings::IniFormat, QSettings::SystemScope, organisation,
                                     application, this);
    m_userSettings =
        new QSettings(QSettings::IniFormat, QSettings::UserScope, organisation, application, this);
    // These groups are deliberately left open, so later keys in both stores are relative to them.
    // An unmatched endGroup elsewhere would make the program read and write at another level.
    for (const QString& group : pieces) {
        m_systemSettings->beginGroup(group);
        m_userSettings->beginGroup(group);
    }
    // The machine-wide store holds what an administrator sets for every user; a machine
    // without any is the normal case, and the program's defaults apply.
    if (m_systemSettings->childKeys().isEmpty())
        ORV_LOG_INFO("The registry root key loaded from 'identity.ini' configuration file doesn't "
                     "contain any data.");
    // Must come after the user store is opened and its groups are entered, because InitI18N looks
    // there for the user's own locale choice.
    InitI18N(m_systemSettings->value("LangLong/", "en-US").toString());
    return true;
}

void OrvApplication::OpenDefaultSettings() {
    if (m_systemSettings && m_userSettings)
        return;
    // Reached when at least one store is missing; one that is already open is kept. The rest of
    // the start-up uses both pointers without testing them, so this has to run before the first
    // setting is read.
    const QString organisation = GetOrganizationName();
    const QString application = GetName();
    ORV_LOG_ERROR("The application settings were not loaded; starting with the default "
                  "settings under '"
                  << organisation.toStdWString() << "/" << application.toStdWString() << "'.");
    if (!m_systemSettings)
        m_systemSettings = new QSettings(QSettings::IniFormat, QSettings::SystemScope, organisation,
                                         application, this);
    if (!m_userSettings)
        m_userSettings = new QSettings(QSettings::IniFormat, QSettings::UserScope, organisation,
                                       application, this);
}

int OrvApplication::ShowSettingsLoadFailure() {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Critical;
    box.title = tr("Initialization Error").toStdWString();
    box.text = tr("The application settings could not be loaded.").toStdWString();
    box.buttons = UiPrompt::Close;
    UiPrompt::Ask(box);
    // The result is the same whatever way the user closes the box.
    return 255;
}

void OrvApplication::InitI18N(const QString& localeText) {
    ORV_LOG_INFO("init application locale using: '" << localeText.toStdWString() << "'");
    m_localeStr = localeText;
    for (QTranslator* translator : m_translators)
        removeTranslator(translator);
    // The translators were only unhooked from Qt. They are children of the application and stay
    // allocated until it is destroyed.
    m_translators.clear();

    if (localeText.startsWith(QLatin1String("TEST_I18N"), Qt::CaseSensitive)) {
        // The marker is nine characters long and the remainder is the prefix: "TEST_I18N##" shows
        // "Open" as "##Open", and the bare marker shows the source texts unchanged. This mode
        // reports en-US and returns before any catalogue is loaded.
        auto* fish = new BabelFish(localeText.mid(9), this);
        m_translators.append(fish);
        installTranslator(fish);
        m_locale = QLocale::system();
        QLocale::setDefault(m_locale);
        m_localeStr = QStringLiteral("en-US");
        LocaleSettings::SetAppLang(L"en");
        return;
    }

    // A non-empty override in the user store wins over the locale passed in.
    QString text = localeText;
    if (m_userSettings && m_userSettings->contains("UserLocaleOverride")) {
        const QString overridden = m_userSettings->value("UserLocaleOverride").toString();
        if (!overridden.isEmpty())
            text = overridden;
    }
    // Qt turns a name it does not know into the C locale, in which case en_US stays. A bare
    // language is completed by Qt: "de" becomes de_DE, so m_localeStr is "de-DE", the core
    // language "de" and the identifier 0x407.
    m_locale = QLocale(QStringLiteral("en_US"));
    const QLocale candidate(QString(text).replace('-', '_'));
    if (candidate != QLocale::c())
        m_locale = candidate;
    QLocale::setDefault(m_locale);
    m_localeStr = m_locale.name().replace('_', '-');
    if (m_localeStr != localeText)
        ORV_LOG_INFO("mapped application locale string to '" << m_localeStr.toStdWString() << "'");
    LocaleSettings::SetAppLang(m_localeStr.left(2).toStdWString().c_str());
    m_localeId = LocaleIdOf(m_localeStr);

    // Catalogues lie in a folder beside the program named after the resolved locale, such as
    // de-DE, not after the text that was requested.
    const QDir folder(QStringLiteral("%1/%2").arg(ProgramFolder(), m_localeStr));
    const QStringList files =
        folder.entryList(QStringList() << "*.qm", QDir::Files, QDir::Unsorted);
    // The program's texts are written in English: an English locale needs no catalogue.
    if (files.isEmpty() && m_localeStr.startsWith(QLatin1String("en")))
        ORV_LOG_INFO("No translation files (.qm) found in the locale dir '"
                     << folder.absolutePath().toStdWString() << "': the texts stay English");
    else if (files.isEmpty())
        ORV_LOG_WARN("No translation files (.qm) found in the locale dir '"
                     << folder.absolutePath().toStdWString() << "'");
    for (const QString& name : files) {
        const QString path = folder.absoluteFilePath(name);
        auto* translator = new QTranslator(this);
        if (translator->load(path)) {
            installTranslator(translator);
            // Only loaded catalogues enter the list, which is what the next InitI18N call unhooks.
            m_translators.append(translator);
        } else {
            ORV_LOG_DEBUG("Failed to load translation file: '" << path.toStdWString() << "'");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void OrvApplication::RegisterQtMetaTypes() {
    // The same type is registered under two names because string-based signatures are matched by
    // spelling, with or without the namespace.
    qRegisterMetaType<Vec3d>("orv::Vec3d");
    qRegisterMetaType<Vec3d>("Vec3d");
    qRegisterMetaType<qint64>("FeatureID");
}

bool OrvApplication::initialize() {
    // The core must be up first; if it fails, nothing below runs and the failure is returned.
    if (!api::CoreApplication::initialize())
        return false;
    RegisterQtMetaTypes();
    QCoreApplication::setApplicationName(GetName());
    QCoreApplication::setApplicationVersion(GetVersion());
    QCoreApplication::setOrganizationName(GetOrganizationName());
    QCoreApplication::setOrganizationDomain(GetOrganizationDomain());
    // From here on both stores exist. It comes after the names are set and before the first value
    // is read.
    OpenDefaultSettings();

    const QString dictionaries = ProgramFolder() + "/CSDictionaries";
    // A value already in the environment wins. The variable is set before the coordinate-system
    // loading starts, since changing the environment while another thread may read it is not
    // thread-safe.
    if (File::IsDir(dictionaries.toStdWString()) && !std::getenv("TUTELA_DICTIONARY_PATH"))
        setenv("TUTELA_DICTIONARY_PATH", dictionaries.toLocal8Bit().constData(), 1);
    // The list (PROJ's whole catalogue) takes as long as the rest of the start-up to the main
    // window; its first user, the coordinate-system picker, waits for it.
    SRSUtils::StartLoadingCoordinateSystems();

    // Three sources in falling order: the machine-wide setting, the fallback given by the caller,
    // then no folder at all. A configured path that is not an existing folder is passed over like
    // a missing one.
    const QString resources = m_systemSettings->value("AppResourcePath/").toString();
    if (m_systemSettings->contains("AppResourcePath/") && QFileInfo(resources).isDir()) {
        SetResourceDataPath(resources);
    } else if (!m_resourceFallback.isEmpty() && QFileInfo(m_resourceFallback).isDir()) {
        ORV_LOG_INFO("No application resource path set; the program's resources are used: "
                     << m_resourceFallback.toStdWString());
        SetResourceDataPath(m_resourceFallback);
    } else {
        ORV_LOG_ERROR("No application resource path set.");
        SetResourceDataPath(QString());
    }

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A stored folder counts only while it exists. Otherwise the default under the documents
    // folder is used, and SetUserDataPath creates it and stores it in place of the old value.
    const QString userData = m_userSettings->value(kUserResourcePath).toString();
    if (m_userSettings->contains(kUserResourcePath) && QFileInfo(userData).isDir())
        SetUserDataPath(userData);
    else
        SetUserDataPath(documents + kModelsFolder);

    const QString dataSources = m_userSettings->value(kUserDataSourcePath).toString();
    if (m_userSettings->contains(kUserDataSourcePath) && QFileInfo(dataSources).isDir())
        SetUserDataSourcePath(dataSources);
    else
        SetUserDataSourcePath(documents);

    if (m_userSettings->contains(kMruLists)) {
        m_mruLists.clear();
        // The reverse of FlushMRULists: one map of list name to entries. Values that are not lists
        // are left out and so vanish at the next flush.
        const QVariantMap stored = m_userSettings->value(kMruLists).toMap();
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (it.value().canConvert<QVariantList>())
                m_mruLists.insert(it.key(), it.value().toList());
        }
    }

    // Must be matched by the endGroup below, or later user settings would be looked up inside this
    // group. A limit that is not a number reads as 0, and limits of 0 or less leave the
    // generator's own default in place.
    m_userSettings->beginGroup("LOD Generation");
    if (m_userSettings->contains("MaxTexturedBuildingsPerTile")) {
        const int limit = m_userSettings->value("MaxTexturedBuildingsPerTile", 0).toInt();
        if (limit > 0)
            LODGenerationConfig::SetMaxTextureBuildingsPerTile(limit);
    }
    if (m_userSettings->contains("FacadeTextureDataPerTile")) {
        const int limit = m_userSettings->value("FacadeTextureDataPerTile", 0).toInt();
        if (limit > 0)
            LODGenerationConfig::SetFacadeTextureDataPerTile(limit);
    }
    m_userSettings->endGroup();

    m_relaylink = RelaylinkHandler::create();
    // Drives timerEvent about four times a second. An id of 0 stands for no running timer.
    m_idleTimerId = startTimer(250);

    if (StartingUp()) {
        qDebug().noquote() << "OrvApplication: Initialized!\n";
        return true;
    }
    return false;
}

bool OrvApplication::StartingUp() {
    FalloWrapper::Initialize();
    StartupCoreLib();
    StartupNetLib();
    int crashCount = 0;
    std::int64_t uptime = 0;
    std::int64_t calendarUptime = 0;
    // Needs FalloWrapper::Initialize to have run. The crash count and run times it fills in are
    // passed straight to the usage logger below.
    FalloWrapper::GetSessionData(crashCount, uptime, calendarUptime);
    TellyLogger::Initialize(GetName().toStdWString(), MainWindow(), std::wstring(), std::wstring(),
                            GetLocaleStr().toStdWString(), GetLocaleID(), crashCount, uptime,
                            calendarUptime);
    return true;
}

OrvMainWindow* OrvApplication::CreateMainWindow() {
    // Returns null before initialization and the existing window on a repeated call, so at most
    // one main window exists at a time.
    if (!isInitialized())
        return nullptr;
    if (m_mainWindow) {
        qDebug() << "CreateMainWindow called when main window already exists.";
        return m_mainWindow;
    }
    OrvMainWindow* window = MainWindowFactory();
    if (!window) {
        qDebug() << "MainWindowFactory() failed to create instance.";
        return nullptr;
    }
    // Stored and connected before show(), so that code running while the window appears already
    // finds it through MainWindow() and a view activated then is not missed.
    m_mainWindow = window;
    connect(window, &OrvMainWindow::ActiveDocumentViewChanged, this,
            &OrvApplication::OnActiveDocumentViewChanged);
    window->show();
    return window;
}

void OrvApplication::AppAboutToQuit() {
    qDebug().noquote() << "OrvApplication: ShuttingDown...\n";
    // Stopped first so that no idle tick updates command actions while the services below are
    // being taken down.
    if (m_idleTimerId != 0) {
        killTimer(m_idleTimerId);
        m_idleTimerId = 0;
    }
    QString failure;
    // An exception must not escape from a slot into Qt's event handling, so each kind the
    // libraries may throw is turned into a text and shown. The normal path returns before the
    // message box.
    try {
        ShuttingDown();
        return;
    } catch (const wexception& e) {
        failure = tr("Exception: %1").arg(QString::fromStdWString(e.message()));
    } catch (const std::exception& e) {
        failure = tr("Exception: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (const std::wstring& e) {
        failure = QString::fromStdString(W2A_SLOW(e));
    } catch (const wchar_t* e) {
        failure = QString::fromStdString(W2A_SLOW(e ? e : L""));
    } catch (...) {
        failure = tr("Unknown exception");
    }
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Critical;
    box.title = L"OrvApplication: ShuttingDown";
    box.text = failure.toStdWString();
    box.buttons = UiPrompt::Ok;
    UiPrompt::Ask(box);
}

void OrvApplication::ShuttingDown() {
    // Order matters: the usage logger ends before FalloWrapper, the reverse of StartingUp, and the
    // tile updater is shut down before the pool closes its free connections, because a connection
    // still in use would not be among them. The registered actions run last. An exception in one
    // step skips the remaining ones.
    TellyLogger::UnInitialize();
    TileCacheUpdater::ShutDown();
    fdo::DbPool::CloseAllFreeConnections();
    FalloWrapper::Uninitialize();
    ShutdownRegistry::CallActions();
}

// ---------------------------------------------------------------------------------------------
// Event loop services

void OrvApplication::timerEvent(QTimerEvent* event) {
    // Timers other than the idle one belong to the base class. The test against 0 also sends
    // everything there once the idle timer has been stopped.
    if (event->timerId() != m_idleTimerId || m_idleTimerId == 0) {
        QApplication::timerEvent(event);
        return;
    }
    emit Idle();
    CommandActionMediator::Instance()->UpdateAllCommandActions(false);
    event->accept();
}

bool OrvApplication::event(QEvent* event) {
    if (event && event->type() == RelaylinkMessageDispatchEvent::kType) {
        // Through the accessor, so that the handler the application hands out is the one
        // whose queued hub callbacks run.
        if (RelaylinkHandler* handler = getRelaylinkHandler())
            handler->dispatch();
        // Consumed even without a handler, so a dispatch event still queued after the handler is
        // gone does no harm.
        return true;
    }
    if (!event || event->type() != CommandEvent::kType)
        return QApplication::event(event);
    auto* command = static_cast<CommandEvent*>(event);
    // A copy local to this call, because the command receives a pointer it may write through. What
    // it writes, and whether it succeeded, is not reported to whoever posted the event.
    CommandParameters parameters = command->Parameters();
    ExecuteCommand(command->CommandName(), &parameters, nullptr);
    return true;
}

void OrvApplication::postRelaylinkMessageDispatchEvent() {
    // postEvent may be called from any thread and takes ownership of the event, so it must be
    // allocated with new. The callbacks run later, in event().
    QCoreApplication::postEvent(this, new RelaylinkMessageDispatchEvent);
}

bool OrvApplication::PostExecuteCommand(const QString& name, CommandParameters* parameters) {
    ORV_LOG_DEBUG("PostExecuteCommand name=\"" << name.toStdWString() << "\"");
    QCoreApplication::postEvent(this, new CommandEvent(name, parameters));
    // True means the command was queued, not that it exists or succeeded; that is decided when
    // event() handles it.
    return true;
}

bool OrvApplication::ExecuteCommand(const QString& name, const CommandParameters& parameters) {
    // The command works on a copy, so changes it makes to the parameters do not reach the caller.
    // Callers that need them back use the pointer overload.
    CommandParameters copy = parameters;
    return ExecuteCommand(name, &copy, nullptr);
}

bool OrvApplication::ExecuteCommand(const QString& name, CommandParameters* parameters,
                                    CommandManager* manager) {
    // Logged before anything is checked, so an unknown or failing command leaves a start without a
    // matching end; the end is logged in ExecuteCommandHere on success.
    TellyLogger::CommonCommandStart(name.toStdWString(), TellyWaypoint(std::wstring()), 0);
    if (QThread::currentThread() == thread())
        return ExecuteCommandHere(name, parameters, manager);
    ORV_LOG_WARN("ExecuteCommand(\"" << name.toStdWString() << "\") - called in non-GUI thread");
    // Commands, their history and the widgets they open belong to the GUI thread: the command
    // runs there while this thread waits for its result. What its creation throws comes back
    // to this caller.
    bool result = false;
    std::exception_ptr failure;
    // Capturing by reference works because the call blocks until the lambda has finished. A GUI
    // thread that is itself waiting for this thread would never reach it, and both would hang.
    QMetaObject::invokeMethod(
        this,
        [&] {
            // The exception is carried across as a pointer because it must not pass through the
            // GUI thread's event loop.
            try {
                result = ExecuteCommandHere(name, parameters, manager);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

bool OrvApplication::ExecuteCommandHere(const QString& name, CommandParameters* parameters,
                                        CommandManager* manager) {
    CommandFactory* factory = CommandFactory::Instance();
    // Looking up and creating the command happen outside the try block: an unknown name answers
    // false, but an exception from the factory reaches the caller. Exceptions during execution are
    // logged and become false.
    if (!factory->IsRegistered(name))
        return false;
    const std::shared_ptr<Command> command = factory->CreateCommand(name);
    if (!command)
        return false;
    bool result = false;
    try {
        // Holds the document's manager for the whole call, so that it survives even if the command
        // closes the document it belongs to.
        std::shared_ptr<CommandManager> documentManager;
        if (!manager) {
            if (OrvDocument* document = ActiveDocument()) {
                documentManager = document->GetCommandManager();
                manager = documentManager.get();
            }
        }
        // A manager passed in by the caller takes precedence over the active document's. With
        // neither, the command is executed directly and no manager sees it.
        result = manager ? manager->Execute(command, parameters) : command->Execute(parameters);
        if (result)
            TellyLogger::CommonCommandEnd(name.toStdWString(), TellyWaypoint(std::wstring()));
    } catch (FdoException* e) {
        // FDO throws its exceptions as pointers, which the handlers below for objects taken by
        // reference would not match.
        const FdoCaught caught(e);
        ORV_LOG_ERROR(L"ExecuteCommand exception: " << caught.Message());
        result = false;
    } catch (const wexception& e) {
        ORV_LOG_ERROR(L"ExecuteCommand exception: " << e.message());
        result = false;
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("ExecuteCommand exception: " << e.what());
        result = false;
    } catch (const std::wstring& e) {
        ORV_LOG_ERROR(L"ExecuteCommand exception: " << e);
        result = false;
    } catch (const wchar_t* e) {
        ORV_LOG_ERROR(L"ExecuteCommand exception: " << (e ? e : L""));
        result = false;
    } catch (...) {
        ORV_LOG_ERROR("ExecuteCommand exception: unknown");
        result = false;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Recent lists

template <class Entry>
void OrvApplication::UpdateMRUListImpl(const QString& name, const Entry& entry, unsigned maximum,
                                       bool remove) {
    // The index operator creates an empty list for a new name, so a first entry needs no special
    // case.
    QList<QVariant>& list = m_mruLists[name];
    bool found = false;
    for (int i = 0; i < list.size(); ++i) {
        if (!list[i].canConvert<Entry>()) {
            // Entries of an unexpected type are left where they are, but they still count towards
            // the maximum.
            ORV_LOG_DEBUG("UpdateMRUListImpl(" << name.toStdWString()
                                               << "): cannot read mru item.");
            continue;
        }
        if (list[i].value<Entry>() == entry) {
            // A known entry moves to the front instead of being added twice: [a, b, c] with b
            // becomes [b, a, c]. The loop stops at once, so the changed indices are not used
            // again.
            found = true;
            if (remove)
                list.removeAt(i);
            else
                list.move(i, 0);
            break;
        }
    }
    if (!found && !remove)
        list.prepend(QVariant::fromValue(entry));
    // A maximum of 0 still keeps one entry, and the cap prevents a large unsigned value from
    // turning negative. With a maximum of 3, adding d to [a, b, c] gives [d, a, b, c] and then
    // drops c. The trimming applies to removals too.
    const int keep = maximum == 0 ? 1 : static_cast<int>(qMin<unsigned>(maximum, INT32_MAX));
    while (list.size() > keep)
        list.removeLast();
    FlushMRULists();
}

void OrvApplication::UpdateMRUList(const QString& name, const QString& entry, unsigned maximum,
                                   bool remove) {
    UpdateMRUListImpl(name, entry, maximum, remove);
}

void OrvApplication::UpdateMRUList(const QString& name, const QStringList& entry, unsigned maximum,
                                   bool remove) {
    UpdateMRUListImpl(name, entry, maximum, remove);
}

const QList<QVariant>& OrvApplication::GetMRUList(const QString& name) {
    // Returns a reference into the stored map, which later changes to the lists can alter or
    // invalidate; copy it to keep it. Asking for an unknown name creates an empty list in memory.
    QList<QVariant>& list = m_mruLists[name];
    if (name.compare(QLatin1String("Mru.Cities"), Qt::CaseInsensitive) == 0) {
        bool changed = false;
        // Runs from the back so that removing an entry does not shift those still to be checked.
        // Models that no longer exist or lack the sqlite suffix, in any letter case, are dropped
        // for good.
        for (int i = list.size() - 1; i >= 0; --i) {
            if (!list[i].canConvert<QString>()) {
                ORV_LOG_DEBUG("GetMRUList(" << name.toStdWString() << "): cannot read mru item.");
                continue;
            }
            const QFileInfo info(list[i].toString());
            const bool valid = info.isFile() && info.suffix().compare(QLatin1String("sqlite"),
                                                                      Qt::CaseInsensitive) == 0;
            if (!valid) {
                list.removeAt(i);
                changed = true;
            }
        }
        if (changed)
            FlushMRULists();
    } else if (name.compare(QLatin1String("Mru.CoordinateSystems"), Qt::CaseInsensitive) == 0 &&
               list.isEmpty()) {
        // Gives a user without history one coordinate system to start from, and stores it at once.
        list.append(QStringLiteral("LL84"));
        FlushMRULists();
    }
    return list;
}

QStringList OrvApplication::GetMRUStringList(const QString& name) {
    QStringList out;
    // Goes through GetMRUList, so the pruning and the default entry apply here as well.
    for (const QVariant& entry : GetMRUList(name)) {
        if (entry.canConvert<QString>())
            out << entry.toString();
        else
            ORV_LOG_DEBUG("GetMRUStringList(" << name.toStdWString() << "): cannot read mru item.");
    }
    return out;
}

void OrvApplication::RemoveMRUList(const QString& name) {
    if (m_mruLists.remove(name) > 0)
        FlushMRULists();
}

void OrvApplication::FlushMRULists() {
    // All lists are written together under one key, so a change to one list rewrites the whole
    // map.
    QVariantMap map;
    for (auto it = m_mruLists.begin(); it != m_mruLists.end(); ++it)
        map.insert(it.key(), QVariant(it.value()));
    m_userSettings->setValue(kMruLists, map);
}

// ---------------------------------------------------------------------------------------------
// Folders

QString OrvApplication::GetAssetsDataPath() const {
    QString folder;
    StoreIntoQString sink(folder);
    // The sink writes into `folder` during the call; when the core reports failure, whatever it
    // wrote is discarded and a null string is returned.
    return getAssetsDataFolder(sink) ? folder : QString();
}

QString OrvApplication::GetResourceDataPath() const {
    QString folder;
    StoreIntoQString sink(folder);
    return getResourceDataFolder(sink) ? folder : QString();
}

QString OrvApplication::GetUserDataPath() const {
    QString folder;
    StoreIntoQString sink(folder);
    return getUserDataFolder(sink) ? folder : QString();
}

QString OrvApplication::GetUserDataSourcePath() const {
    // Taken from the user store and not from the core, so it needs the settings to be open.
    return m_userSettings->value(kUserDataSourcePath, QString()).toString();
}

QString OrvApplication::GetUserSaveAsPath() const {
    return m_userSettings->value(kUserSaveAsPath, QString()).toString();
}

void OrvApplication::SetResourceDataPath(const QString& path) {
    // The canonical path of a folder that does not exist is empty, so such a path ends up as no
    // resource folder.
    QString folder = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    // A build tree's resources win only when the developer asks for them: an installed
    // program must not pick up whatever folder happens to lie three levels above the place it
    // was started from.
    if (DevResourcesRequested()) {
        std::wstring initial;
        try {
            initial = File::InitialPath();
        } catch (const std::exception&) {
        }
        // Three levels up from the start folder: started in /work/build/bin/debug, the candidate
        // is /work/Data/Resources. If the start folder could not be read, `initial` is empty and
        // must be tested, since the path would otherwise begin at the file system's root.
        const QString devTree = QString::fromStdWString(initial) + "/../../../Data/Resources";
        if (!initial.empty() && QFileInfo(devTree).isDir()) {
            folder = QDir(devTree).absolutePath();
            ORV_LOG_INFO("Started from within the IDE, redirecting resource data folder to: "
                         << folder.toStdWString());
        }
    }
    setResourceDataFolder(folder.toStdWString().c_str());
    ORV_LOG_INFO("Using resource data folder: " << folder.toStdWString());
}

void OrvApplication::SetUserDataPath(const QString& path) {
    // Made absolute first, so the stored setting and the core's folder agree and do not depend on
    // the working directory of a later run.
    const QString folder = QFileInfo(path).absoluteFilePath();
    CreatePathAndSetValueUserSettings(kUserResourcePath, folder);
    setUserDataFolder(folder.toStdWString().c_str());
    ORV_LOG_INFO("Using user data folder: " << folder.toStdWString());
}

void OrvApplication::SetUserDataSourcePath(const QString& path) {
    CreatePathAndSetValueUserSettings(kUserDataSourcePath, path);
}

void OrvApplication::SetUserSaveAsPath(const QString& path) {
    CreatePathAndSetValueUserSettings(kUserSaveAsPath, path);
}

bool OrvApplication::CreatePathAndSetValueUserSettings(const QString& key, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    try {
        if (!QFileInfo(path).isDir())
            QDir().mkpath(absolute);
    } catch (...) {
        ORV_LOG_DEBUG("Failed to create path: " << absolute.toStdWString());
        return false;
    }
    // Written and logged only when the value differs, so setting the same folder at each start
    // leaves the store alone.
    if (m_userSettings->value(key, QString()).toString() != path) {
        m_userSettings->setValue(key, path);
        ORV_LOG_INFO("[user registry settings change] key: '" << key.toStdWString() << "' value: '"
                                                              << path.toStdWString() << "'");
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Units and pages

Unit OrvApplication::GetLengthUnit() const {
    // Widgets built before the settings are loaded show the unit of an empty store.
    if (!m_userSettings)
        return Meters;
    bool ok = false;
    // A missing value reads as -1, and a text or a number outside 0 to 9 is refused as well; all
    // of them give meters. The upper bound has to follow the Unit enumeration if units are added.
    const int stored = m_userSettings->value(kDefaultLengthUnit, -1).toInt(&ok);
    return ok && stored >= 0 && stored <= 9 ? static_cast<Unit>(stored) : Meters;
}

Unit OrvApplication::GetSpeedUnit() const {
    const Unit length = GetLengthUnit();
    // Relies on the metric lengths being consecutive enumerators from Millimeters to Kilometers;
    // any other length unit gives miles per hour.
    return length >= Millimeters && length <= Kilometers ? KilometersPerHour : MilesPerHour;
}

void OrvApplication::SetLengthUnit(Unit unit) {
    // No write and no signal without a change. As an empty store already reads as meters, choosing
    // meters there stores nothing.
    if (unit == GetLengthUnit())
        return;
    m_userSettings->setValue(kDefaultLengthUnit, static_cast<int>(unit));
    emit LengthUnitChanged();
}

QUrl OrvApplication::GetWikiPageUrl() const {
    // The address is looked up as a translatable text, so the loaded catalogue supplies it and it
    // can differ by language.
    return QUrl(tr("ID_STR_WIKI_PAGE"));
}

QUrl OrvApplication::GetProductPageUrl() const {
    return QUrl(tr("ID_STR_PRODUCT_PAGE"));
}

// ---------------------------------------------------------------------------------------------
// Open models

std::shared_ptr<ModelCity> OrvApplication::OpenCityModel(const QString& cityUri,
                                                         const QString& credentials) {
    // The core creates its models through createCityModelInstance below, which makes ModelCity
    // objects, so the cast normally succeeds; it gives null when nothing was opened.
    return std::dynamic_pointer_cast<ModelCity>(
        openCityModel(cityUri.toStdWString().c_str(), credentials.toStdWString().c_str()));
}

std::shared_ptr<ModelCity> OrvApplication::NewCityModel(const api::NewCityModelConfig& config,
                                                        const QString& cityUri,
                                                        const QString& credentials) {
    return std::dynamic_pointer_cast<ModelCity>(
        newCityModel(config, cityUri.toStdWString().c_str(), credentials.toStdWString().c_str()));
}

void OrvApplication::GetOpenCityModels(IEnumerate<std::shared_ptr<ModelCity>>& outCityModels) {
    // The adapter refers to the caller's sink and lives for this one enumeration.
    EnumerateIntoSpDynamicCastWrapper wrapper(outCityModels);
    getOpenCityModels(wrapper);
}

bool OrvApplication::IsOpenCityModel(const QString& cityUri) {
    return isOpenCityModel(cityUri.toStdWString().c_str());
}

std::shared_ptr<api::CoreCityModel> OrvApplication::getActiveCityModel() const {
    const OrvDocument* document = ActiveDocument();
    return document ? document->City() : nullptr;
}

api::CoreCityModel* OrvApplication::createCityModelInstance() const {
    // The core asks for a model through this hook; passing the call on keeps the framework's own
    // type available to code that needs it.
    return createModelCityInstance();
}

ModelCity* OrvApplication::createModelCityInstance() const {
    // Hands over a plain new object, so whoever calls this takes ownership of it.
    return new ModelCity();
}

} // namespace orv
