#pragma once

// Spin-box editors for integer properties. The spin box takes the property's range and step,
// follows the manager while it is open, and writes its value when the user confirms it (Enter
// or leaving the box), not at every key, so typing "17" sets the value once.

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtEditorTracker.h"
#include "propertybrowser/QtIntPropertyManager.h"

class QSpinBox;

class PROPERTYBROWSER_EXPORT QtSpinBoxFactory
    : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT
public:
    explicit QtSpinBoxFactory(QObject* parent = nullptr);
    ~QtSpinBoxFactory() override;

protected:
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private Q_SLOTS:
    void onValueChanged(QtProperty* property, int value);
    void onRangeChanged(QtProperty* property, int minimum, int maximum);
    void onSingleStepChanged(QtProperty* property, int step);
    void onEditorValueChanged(int value);
    void onEditorDestroyed(QObject* editor);
    void onPropertyDestroyed(QtProperty* property);

private:
    QtEditorTracker<QSpinBox> m_editors;
};
