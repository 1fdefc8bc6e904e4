/*
 * Keeps one process-wide table of settings, keyed by group and then name, and carries values
 * between it, the user's store and the running view. Lookups go through GetSetting, on which the
 * value getters build; saving and loading walk the whole table. ApplyGlobalSettings pushes values
 * out to the tile generator and the active view. The view options are not in the table: they are
 * read straight from the application's user settings.
 */
#include "svframework/Utils/SettingUtil.h"

#include <thread>

#include "svframework/NumericSetting.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Setting.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

namespace {

const QString kGenerator = QStringLiteral("Generator");
const QString kMaxThreads = QStringLiteral("Max generator threads");

} // namespace

const SettingUtil::SettingsTable& SettingUtil::Table() {
    // A function-local static is initialised once, whichever thread comes first.
    static const SettingsTable table = [] {
        SettingsTable t;
        // hardware_concurrency may return 0 when the count is unknown, so at least 1 is used. With
        // 8 hardware threads the setting is built with 8, 1 and 16.
        const std::int64_t threads = std::max(1u, std::thread::hardware_concurrency());
        t[kGenerator][kMaxThreads] = std::make_shared<NumericSetting>(
            kGenerator, kMaxThreads, QString(), threads, 1, 2 * threads, NumericSetting::None);
        return t;
    }();
    return table;
}

// The table is copied but its entries are shared pointers, so a change made to a setting through
// the copy reaches everyone.
SettingUtil::SettingsTable SettingUtil::GetSettings() {
    return Table();
}

// Null when the group or the name is unknown.
std::shared_ptr<Setting> SettingUtil::GetSetting(const QString& group, const QString& name) {
    auto g = Table().constFind(group);
    if (g == Table().constEnd())
        return nullptr;
    auto s = g->constFind(name);
    return s == g->constEnd() ? nullptr : *s;
}

// An unknown setting gives an invalid QVariant, which converts to 0 with toInt.
QVariant SettingUtil::GetValue(const QString& group, const QString& name) {
    const std::shared_ptr<Setting> setting = GetSetting(group, name);
    return setting ? setting->value() : QVariant();
}

// The result is the stored number times the setting's unit: 3 with a unit of 1024 gives 3072. A
// missing or non-numeric setting leaves the value as the caller set it, so callers can preset a
// default.
void SettingUtil::GetNormedNumericValue(const QString& group, const QString& name,
                                        std::int64_t& value) {
    auto numeric = std::dynamic_pointer_cast<NumericSetting>(GetSetting(group, name));
    if (numeric)
        value = numeric->value().toLongLong() * numeric->unit();
}

void SettingUtil::GetNormedNumericValue(const QString& group, const QString& name,
                                        std::int32_t& value) {
    // Starting from the caller's value keeps that default when nothing is found. The product must
    // fit in 32 bits.
    std::int64_t wide = value;
    GetNormedNumericValue(group, name, wide);
    value = static_cast<std::int32_t>(wide);
}

void SettingUtil::SerializeSettings(QSettings& settings) {
    for (const auto& group : Table())
        for (const auto& setting : group)
            setting->Save(settings);
}

void SettingUtil::DeserializeSettings(const QSettings& settings) {
    // Loading only reads the store; the settings' interface takes it as modifiable.
    QSettings& store = const_cast<QSettings&>(settings);
    for (const auto& group : Table())
        for (const auto& setting : group)
            setting->Load(store);
}

void SettingUtil::ApplyGlobalSettings() {
    // Needs no application or view, so it comes before the checks that may end the method.
    TileCacheUpdater::SetMaxGenerationThreadCount(GetValue(kGenerator, kMaxThreads).toInt());
    OrvApplication* app = OrvApplication::Instance();
    if (!app)
        return;
    OrvDocument* document = app->ActiveDocument();
    OrvView* view = app->ActiveDocumentView();
    QSettings* user = app->UserSettings();
    if (!document || !document->City() || !view || !user || !view->GetGC())
        return;
    // Read, change one field and write back, so the view's other options survive.
    VisOptions options = view->GetGC()->getVisOptions();
    options.lodQuality = user->value(QStringLiteral("LOD Quality"), 1.0).toDouble();
    view->GetGC()->setVisOptions(options);
}

// Fixed defaults, of which the user's store may override back faces and antialiasing. Without an
// application or a store the defaults stand. The stored LOD quality is applied in
// ApplyGlobalSettings, not here.
VisOptions SettingUtil::GetVisOptions() {
    VisOptions options;
    options.lodQuality = 1.0;
    options.colorFilter = 0;
    options.contrast = 0.0f;
    options.brightness = 0.0f;
    options.fieldOfView = 45.0f;
    options.showBackFaces = false;
    options.wireframe = false;
    options.lightFollowsCamera = false;
    options.ssaoQuality = 0;
    options.antiAliasing = 2;
    options.antiAliasingQuality = 0;
    OrvApplication* app = OrvApplication::Instance();
    QSettings* user = app ? app->UserSettings() : nullptr;
    if (user) {
        options.showBackFaces = user->value(QStringLiteral("View/ShowBackFaces"), false).toBool();
        options.antiAliasing = user->value(QStringLiteral("View/Antialiasing"), 2).toInt();
    }
    options.antiAliasingQuality = 0;
    return options;
}

} // namespace orv
