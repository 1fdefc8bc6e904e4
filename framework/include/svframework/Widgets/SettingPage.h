#pragma once

#include <memory>

#include <QMap>
#include <QString>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/IAppPreferencesPageHandler.h"

class QtIntPropertyManager;
class QtTreePropertyBrowser;

namespace orv {

class NumericEditorFactory;
class Setting;

// A preferences page for one group of the program's settings: every setting an integer
// property in a property browser, edited with its range and unit. The settings change only
// when the page is saved, so a dialog cancelled after Reset leaves them as they were.
class SVFRAMEWORK_EXPORT SettingPage : public QWidget, public IAppPreferencesPageHandler {
    Q_OBJECT

public:
    using Settings = QMap<QString, std::shared_ptr<Setting>>;

    SettingPage(const Settings& settings, const QString& title, QWidget* parent = nullptr);
    ~SettingPage() override;

    const QString& title() const { return m_title; }
    QtTreePropertyBrowser* browser() const { return m_browser; }
    QtIntPropertyManager* propertyManager() const { return m_manager; }

    bool validate(QString& message) override;
    // Writes every setting of the page, changed or not, into the user settings.
    bool save() override;
    // Adds the properties: call it once.
    void load() override;
    // Shows the defaults; they take effect when the page is saved.
    void reset() override;

private:
    QString m_title;
    Settings m_settings;
    QtTreePropertyBrowser* m_browser;
    QtIntPropertyManager* m_manager;
    NumericEditorFactory* m_factory;
};

} // namespace orv
