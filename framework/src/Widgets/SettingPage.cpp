/*
 * Shows a set of settings as integer rows in a property browser. load makes a row for each
 * non-null setting, the user edits the rows, and save copies them back into the settings and the
 * user's store. reset touches the rows alone. Rows find their setting again by name, so the keys
 * of the settings map must equal the names the settings report.
 */
#include "svframework/Widgets/SettingPage.h"

#include <QSettings>
#include <QVBoxLayout>

#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svframework/OrvApplication.h"
#include "svframework/Setting.h"
#include "svframework/Widgets/NumericEditorFactory.h"

namespace orv {

namespace {

// Text such as "12" gives 12; a null value or text that is not a whole number gives 0.
int AsInteger(const QVariant& value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

} // namespace

SettingPage::SettingPage(const Settings& settings, const QString& title, QWidget* parent)
    : QWidget(parent), m_title(title), m_settings(settings),
      m_browser(new QtTreePropertyBrowser(this)), m_manager(new QtIntPropertyManager(this)),
      m_factory(new NumericEditorFactory(settings, this)) {
    m_browser->setResizeMode(QtTreePropertyBrowser::Interactive);
    // Without this link the manager's values would show but could not be edited.
    m_browser->setFactoryForManager(m_manager, m_factory);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    setWindowTitle(title);
}

SettingPage::~SettingPage() {
    // The editors go before the factory that tracks them.
    m_browser->clear();
    m_manager->clear();
}

bool SettingPage::validate(QString&) {
    return true;
}

bool SettingPage::save() {
    OrvApplication* app = OrvApplication::Instance();
    // With no application there is no store: the settings still take the new values but are not
    // written out.
    QSettings* store = app ? app->UserSettings() : nullptr;
    for (QtProperty* property : m_manager->properties()) {
        const std::shared_ptr<Setting> setting = m_settings.value(property->propertyName());
        if (!setting)
            continue;
        setting->setValue(QVariant(m_manager->value(property)));
        if (store)
            setting->Save(*store);
    }
    return true;
}

// Adds rows without clearing earlier ones, so it expects an empty page.
void SettingPage::load() {
    for (auto it = m_settings.constBegin(); it != m_settings.constEnd(); ++it) {
        if (!it.value())
            continue;
        QtProperty* property = m_manager->addProperty(it.value()->name());
        m_manager->setValue(property, AsInteger(it.value()->value()));
        m_browser->addProperty(property);
    }
}

void SettingPage::reset() {
    // Only the page shows the defaults: the settings themselves change when the page is saved,
    // so that Cancel after Reset leaves them as they were.
    for (QtProperty* property : m_manager->properties()) {
        const std::shared_ptr<Setting> setting = m_settings.value(property->propertyName());
        if (setting)
            m_manager->setValue(property, AsInteger(setting->defaultValue()));
    }
}

} // namespace orv
