#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QPair>
#include <QString>

#include "propertybrowser/QtAbstractEditorFactory.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/FdoPropertyManager.h"

namespace orv {

// The in-place editors of the attribute panel: by the column's FDO data type a check box, a
// date-time field or a text field (with a validator for numbers), and for the style,
// material, tooltip, link and model columns a text field with a "..." chooser. Edits go into
// the manager as typed; editingFinished tells the panel that an edit is complete (a check box
// toggled, a chooser answered, an editor closed).
class SVFRAMEWORK_EXPORT FdoEditorFactory : public QtAbstractEditorFactory<FdoPropertyManager> {
    Q_OBJECT

public:
    explicit FdoEditorFactory(QObject* parent = nullptr);
    ~FdoEditorFactory() override;

    using QtAbstractEditorFactory<FdoPropertyManager>::createEditor;

signals:
    void editingFinished();

private slots:
    void slotEditorDestroyed(QObject* editor);
    void checkBoxStateChanged(int state);
    void lineEditChanged(const QString& text);
    void comboBoxChanged(const QString& text);
    void dateChanged(const QDate& date);
    void onChooseClicked();
    void dateTimeChanged(const QDateTime& dateTime);

protected:
    QWidget* createEditor(FdoPropertyManager* manager, QtProperty* property,
                          QWidget* parent) override;
    void connectPropertyManager(FdoPropertyManager*) override {}
    void disconnectPropertyManager(FdoPropertyManager*) override {}

private:
    using Target = QPair<QtProperty*, FdoPropertyManager*>;
    // The property and manager of the editor that sent the current signal.
    bool senderTarget(Target& target) const;

    QMap<QObject*, Target> m_editors;
};

} // namespace orv
