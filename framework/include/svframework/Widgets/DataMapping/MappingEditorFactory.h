#pragma once

#include <QMap>
#include <QSet>

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"

class QCheckBox;

namespace orv {

class ExpressionLineEdit;

// The in-place editors of the attribute-mapping properties: an expression entry for every
// attribute but the absolute-roof-height flag, which gets a check box ("TRUE" or "FALSE").
// Every open editor follows the manager: an edit in one browser shows in the others, and a new
// set of configurations re-targets the open entries. Showing a value never writes it back.
class SVFRAMEWORK_EXPORT MappingEditorFactory : public QtAbstractEditorFactory<MappingManager> {
    Q_OBJECT

public:
    explicit MappingEditorFactory(QObject* parent = nullptr);
    ~MappingEditorFactory() override;

    using QtAbstractEditorFactory<MappingManager>::createEditor;

protected:
    QWidget* createEditor(MappingManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(MappingManager* manager) override;
    void disconnectPropertyManager(MappingManager* manager) override;

private slots:
    void onConfigsChanged();
    void onValueChanged(QtProperty* property);
    void onValueEdited(const QString& text);
    void onUnitEdited(int unit);
    void onCheckStateEdited(int state);
    void onEditorDestroyed(QObject* editor);

private:
    void updateText(ExpressionLineEdit* editor, QtProperty* property);
    void updateText(QCheckBox* editor, QtProperty* property);
    void updateSource(ExpressionLineEdit* editor);
    void update(QWidget* editor, QtProperty* property);

    MappingManager* m_manager = nullptr;
    QMap<QObject*, QtProperty*> m_propertyByEditor;
    QMap<QtProperty*, QSet<QWidget*>> m_editorsByProperty;
};

} // namespace orv
