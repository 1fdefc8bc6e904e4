#pragma once

#include <cstdint>
#include <memory>

#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"
#include "svvisual/Base/VisOptions.h"

namespace orv {

class Setting;

// The program's preferences table (one page per group in the preferences dialog), loaded from
// and saved to the user settings, and the preferences that act outside the user interface.
class SVFRAMEWORK_EXPORT SettingUtil {
public:
    using SettingsTable = QMap<QString, QMap<QString, std::shared_ptr<Setting>>>;

    // A copy of the table; the settings themselves are shared.
    static SettingsTable GetSettings();
    // Empty when the group or the name is not in the table.
    static std::shared_ptr<Setting> GetSetting(const QString& group, const QString& name);
    // Invalid when the group or the name is not in the table.
    static QVariant GetValue(const QString& group, const QString& name);
    // The value times its unit factor; `value` is left alone unless the entry is numeric.
    static void GetNormedNumericValue(const QString& group, const QString& name,
                                      std::int64_t& value);
    static void GetNormedNumericValue(const QString& group, const QString& name,
                                      std::int32_t& value);

    static void SerializeSettings(QSettings& settings);
    static void DeserializeSettings(const QSettings& settings);

    // The tile generation's thread limit, and the level-of-detail quality of the active view.
    static void ApplyGlobalSettings();
    // The visualisation options of a new view from the user settings.
    static VisOptions GetVisOptions();

private:
    static const SettingsTable& Table();
};

} // namespace orv
