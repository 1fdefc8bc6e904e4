#pragma once

// Editors for variant properties: a line edit for text (written as typed), a check box for
// yes/no (written when toggled), spin boxes for whole numbers and decimals (written when
// confirmed, within the property's range). Groups get no editor.

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractEditorFactory.h"
#include "propertybrowser/QtEditorTracker.h"
#include "propertybrowser/QtVariantPropertyManager.h"

class PROPERTYBROWSER_EXPORT QtVariantEditorFactory
    : public QtAbstractEditorFactory<QtVariantPropertyManager> {
    Q_OBJECT
public:
    explicit QtVariantEditorFactory(QObject* parent = nullptr);
    ~QtVariantEditorFactory() override;

protected:
    QWidget* createEditor(QtVariantPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;
    void connectPropertyManager(QtVariantPropertyManager* manager) override;
    void disconnectPropertyManager(QtVariantPropertyManager* manager) override;

private Q_SLOTS:
    void onValueChanged(QtProperty* property, const QVariant& value);
    void onAttributeChanged(QtProperty* property, const QString& attribute, const QVariant& value);
    void onEditorDestroyed(QObject* editor);
    void onPropertyDestroyed(QtProperty* property);

private:
    void show(QWidget* editor, QtVariantPropertyManager* manager, QtProperty* property) const;
    void track(QWidget* editor, QtProperty* property);
    void write(QObject* editor, const QVariant& value);

    QtEditorTracker<QWidget> m_editors;
};
