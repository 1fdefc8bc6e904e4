#pragma once

#include <memory>

#include <QMap>
#include <QString>

#include "propertybrowser/QtSpinBoxFactory.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class Setting;

// Spin boxes for the integer properties of a settings page: a numeric setting's editor takes
// its range and shows its unit ("MB", "K", ...) as a suffix; the value edited is in units.
class SVFRAMEWORK_EXPORT NumericEditorFactory : public QtSpinBoxFactory {
    Q_OBJECT

public:
    using Settings = QMap<QString, std::shared_ptr<Setting>>;

    explicit NumericEditorFactory(const Settings& settings, QObject* parent = nullptr);
    ~NumericEditorFactory() override;

protected:
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;

private:
    Settings m_settings;
};

} // namespace orv
