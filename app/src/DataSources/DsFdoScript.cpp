/*
 * Shows the mapping scripts of the selected vector configurations as one text and writes changes
 * back to them. A refresh asks each configuration for its script and fills the editor with the
 * common text or, when they differ, with the multiple-values marker. Edit and Revert store or
 * clear the scripts and then signal through the mapping manager, so that the vector pages refresh.
 * Typed text takes another path: it raises the edited flag, and the event filter copies it to the
 * configurations on focus loss.
 */
#include "DataSources/DsFdoScript.h"

#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QSignalBlocker>

#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"
#include "svframework/Widgets/DataMapping/MultiValueBase.h"
#include "ui_DsFdoScript.h"

namespace orv {

DsFdoScript::DsFdoScript(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                         QWidget* parent)
    : DsFdoWidget(manager, factory, parent), m_ui(std::make_unique<Ui_DsFdoScript>()) {
    m_ui->setupUi(this);
    m_ui->edtScript->installEventFilter(this);
    connect(m_ui->btnEdit, &QPushButton::clicked, this, &DsFdoScript::onEditClicked);
    connect(m_ui->btnRevert, &QPushButton::clicked, this, &DsFdoScript::onRevertClicked);
    connect(m_ui->edtScript, &QPlainTextEdit::textChanged, this, &DsFdoScript::onScriptEdited);
}

DsFdoScript::~DsFdoScript() {
    // The editor is a child widget, which QWidget deletes only after this destructor body, so the
    // filter comes off before the page is half destroyed.
    m_ui->edtScript->removeEventFilter(this);
}

QString DsFdoScript::title() const {
    return QCoreApplication::translate("DsFdoScript", "Script");
}

int DsFdoScript::order() const {
    return 11;
}

bool DsFdoScript::acceptsConfiguration(const api::FdoDataImportConfig& config) const {
    return !config.isContourData();
}

void DsFdoScript::updatePage() {
    // Cleared ahead of the early returns, so after a refresh a focus loss writes nothing until the
    // user types again.
    m_edited = false;
    const std::vector<api::FdoDataImportConfig*> configs = fdoConfigs();
    if (configs.empty())
        return;
    const std::wstring& targetClass = configs.front()->targetClassName;
    std::wstring firstScript;
    std::size_t generated = 0;
    bool differ = false;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (i > 0 && configs[i]->targetClassName != targetClass) {
            // Scripts of different target classes cannot be shown as one.
            setEnabled(false);
            return;
        }
        std::wstring script;
        if (configs[i]->getScript(script))
            ++generated;
        if (i == 0)
            firstScript = script;
        else if (script != firstScript)
            differ = true;
    }
    setEnabled(true);
    // One configuration with a generated script is enough for Edit, one without for Revert. With
    // three selected and one generated, both buttons are enabled and the editor stays read-only,
    // since it needs a count of 0.
    m_ui->btnEdit->setEnabled(generated > 0);
    m_ui->btnRevert->setEnabled(generated < configs.size());

    JSEdit* editor = m_ui->edtScript;
    {
        // setPlainText emits textChanged; unblocked, filling the editor would count as typing.
        const QSignalBlocker block(editor);
        if (differ) {
            // The disabled editor fails the event filter's test, which keeps the marker text from
            // being stored as a script.
            editor->setPlainText(MultiValueBase::MultipleValuesString());
            editor->setEnabled(false);
        } else {
            const QString text = QString::fromStdWString(firstScript);
            // Equal text is left alone because setPlainText would drop the cursor position and
            // undo history.
            if (editor->toPlainText() != text)
                editor->setPlainText(text);
            QSet<QString> ids;
            if (m_manager) {
                const fdo::TableDef& source = m_manager->table();
                for (int c = 0; c < source.ColumnCount(); ++c)
                    ids.insert(
                        QStringLiteral("SOURCE.%1").arg(QString::fromWCharArray(source[c].Name())));
            }
            const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
            if (const fdo::TableDef* target = db ? db->Schema()[targetClass.c_str()] : nullptr) {
                const QString cls = QString::fromStdWString(targetClass);
                for (int c = 0; c < target->ColumnCount(); ++c)
                    ids.insert(QStringLiteral("%1.%2").arg(
                        cls, QString::fromWCharArray((*target)[c].Name())));
            }
            editor->setKnownIds(ids);
            editor->setEnabled(generated == 0);
        }
    }
    m_edited = false;
}

// Each configuration stores its own script, generated or already stored, so differing scripts stay
// different.
void DsFdoScript::onEditClicked() {
    for (api::FdoDataImportConfig* config : fdoConfigs()) {
        std::wstring script;
        config->getScript(script);
        config->propertyMappingJavaScript = script;
    }
    if (m_manager)
        m_manager->signalScriptChanged();
    emit modified();
}

// An empty string is how the base class recognises that no script is stored, so the refresh after
// the signal enables the mapping pages again.
void DsFdoScript::onRevertClicked() {
    for (api::FdoDataImportConfig* config : fdoConfigs())
        config->propertyMappingJavaScript.clear();
    if (m_manager)
        m_manager->signalScriptChanged();
    emit modified();
}

void DsFdoScript::onScriptEdited() {
    m_edited = true;
}

bool DsFdoScript::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->edtScript && event->type() == QEvent::FocusOut && m_edited &&
        m_ui->edtScript->isEnabled()) {
        const std::wstring text = m_ui->edtScript->toPlainText().toStdWString();
        for (api::FdoDataImportConfig* config : fdoConfigs())
            config->propertyMappingJavaScript = text;
    }
    return DsFdoWidget::eventFilter(watched, event);
}

} // namespace orv
