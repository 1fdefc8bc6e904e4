/*
 * Creates the property browser's editing widgets for FDO columns and writes what the user enters
 * back to the property manager. createEditor chooses the widget by the column's name first and by
 * its type otherwise, and records it in m_editors with its property and manager. The slots find
 * their target by looking up sender() in that map, so they do nothing when called other than
 * through a signal of a registered editor. Values are written at every change; editingFinished
 * follows at once for ticks and choosers, and for typed text and dates when the editor is
 * destroyed.
 */
#include "svframework/Widgets/FdoEditorFactory.h"

#include <cfloat>
#include <climits>
#include <string>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>

#include "OrvValidator.h"
#include "featuredb/ColumnDef.h"
#include "propertybrowser/QtProperty.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/CityObject.h"
#include "svframework/OrvApplication.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Utils/FileExtensionRegistry.h"
#include "svframework/Widgets/LineEditChooser.h"
#include "svframework/Widgets/LinkEditor.h"
#include "svframework/Widgets/ToolTipEditor.h"

namespace orv {

namespace {

// The kinds of column whose editor has a choose button. onChooseClicked derives the kind again
// from the column's name, so it is not stored with the editor.
enum class Chooser { None, Style, Material, ToolTip, Link, Model };

Chooser ChooserOf(const std::wstring& column) {
    if (column == CityFeature::_ManualStyle || column == CityFeature::_RuleStyle)
        return Chooser::Style;
    if (column == Building::_RoofMaterial)
        return Chooser::Material;
    if (column == CityObject::_ToolTip)
        return Chooser::ToolTip;
    if (column == CityObject::_Link)
        return Chooser::Link;
    if (column == CityFeature::_ModelUri)
        return Chooser::Model;
    return Chooser::None;
}

// Takes over a validator created without a parent: as a child of the field it is deleted along
// with it.
QLineEdit* NumberField(QValidator* validator, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    validator->setParent(edit);
    edit->setValidator(validator);
    edit->setText(text);
    return edit;
}

// Runs a template editor through the prompt service; true when the user accepted it.
bool RunTemplateDialog(QDialog& dialog, const char* className) {
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = className;
    return UiPrompt::Current()->dialog(request) == QDialog::Accepted;
}

} // namespace

FdoEditorFactory::FdoEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<FdoPropertyManager>(parent) {}

FdoEditorFactory::~FdoEditorFactory() {
    // The editors outlive the factory only inside a dying browser: no more signals from them.
    for (auto it = m_editors.constBegin(); it != m_editors.constEnd(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
}

// Returns nullptr for a property without a column, which then has no editor.
QWidget* FdoEditorFactory::createEditor(FdoPropertyManager* manager, QtProperty* property,
                                        QWidget* parent) {
    const fdo::ColumnDef* column = manager ? manager->column(property) : nullptr;
    if (!column)
        return nullptr;
    QVariant value = manager->value(property, true);
    const bool various = manager->hasVariousValues(property);
    // The placeholder must be the same translated text that lineEditChanged compares with, or it
    // would be stored as a value.
    if (various)
        value = tr("<various values>");
    // Fifteen significant digits are what a double holds reliably in decimal: 0.1 is shown as 0.1,
    // where 17 digits would give 0.10000000000000001.
    const QString text = value.type() == QVariant::Double
                             ? QString::number(value.toDouble(), 'g', 15)
                             : value.toString();

    QWidget* editor = nullptr;
    const Chooser chooser = ChooserOf(column->Name());
    // The name goes before the type: these columns would otherwise get the plain field or number
    // field of their type, without a choose button.
    if (chooser != Chooser::None) {
        auto* edit = new LineEditChooser(parent);
        edit->setText(text);
        connect(edit, &LineEditChooser::valueChanged, this, &FdoEditorFactory::lineEditChanged);
        connect(edit, &LineEditChooser::chooseClicked, this, &FdoEditorFactory::onChooseClicked);
        // A style, material, tooltip or link belongs to one class; the model file to none.
        edit->setChooseButtonEnabled(chooser == Chooser::Model || manager->className() != nullptr);
        editor = edit;
    } else {
        switch (column->Type()) {
        case fdo::ColumnDef::Boolean: {
            auto* box = new QCheckBox(parent);
            box->setFocusPolicy(Qt::StrongFocus);
            const bool checked = !various && value.toBool();
            box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            box->setText(checked ? tr("true") : tr("false"));
            // Connected after the initial state is set, so that showing the value does not write
            // it back. The same order is kept for the date field below.
            connect(box, &QCheckBox::stateChanged, this, &FdoEditorFactory::checkBoxStateChanged);
            editor = box;
            break;
        }
        case fdo::ColumnDef::DateTime: {
            // A date-time field: a date field alone dropped the time of day at every edit.
            auto* edit = new QDateTimeEdit(parent);
            // Has to be set before calendarWidget() is asked for, because Qt provides that widget
            // only while the calendar popup is on.
            edit->setCalendarPopup(true);
            edit->calendarWidget()->setLocale(QLocale::system());
            QDateTime shown = value.toDateTime();
            if (!various && value.type() == QVariant::Date && value.toDate().isValid())
                shown = QDateTime(value.toDate(), QTime(0, 0));
            // The field cannot be blank, so today at midnight is shown when there is no single
            // valid date. It is not stored unless the user changes it, as the signal is connected
            // afterwards.
            if (various || !shown.isValid())
                shown = QDateTime(QDate::currentDate(), QTime(0, 0));
            edit->setDateTime(shown);
            connect(edit, &QDateTimeEdit::dateTimeChanged, this,
                    &FdoEditorFactory::dateTimeChanged);
            editor = edit;
            break;
        }
        case fdo::ColumnDef::Byte:
            editor = NumberField(new OrvValidator<QIntValidator>(-128, 127, nullptr), text, parent);
            break;
        case fdo::ColumnDef::Int16:
            editor =
                NumberField(new OrvValidator<QIntValidator>(-32768, 32767, nullptr), text, parent);
            break;
        case fdo::ColumnDef::Int32:
            editor = NumberField(new OrvValidator<QIntValidator>(INT_MIN, INT_MAX, nullptr), text,
                                 parent);
            break;
        case fdo::ColumnDef::Int64:
            // The whole 64-bit range: a 32-bit validator refused every value beyond 2^31.
            editor = NumberField(new OrvValidator<Int64Validator>(nullptr), text, parent);
            break;
        case fdo::ColumnDef::Single:
            // The lower bound is -FLT_MAX because FLT_MIN is the smallest normal positive float
            // and would shut out zero and all negative numbers.
            editor = NumberField(new OrvValidator<QDoubleValidator>(-FLT_MAX, FLT_MAX, -1, nullptr),
                                 text, parent);
            break;
        case fdo::ColumnDef::Decimal:
        case fdo::ColumnDef::Double:
            editor = NumberField(new OrvValidator<QDoubleValidator>(nullptr), text, parent);
            break;
        // Strings and the types not named above are edited as plain text, with no validator.
        default: {
            auto* edit = new QLineEdit(parent);
            edit->setText(text);
            editor = edit;
            break;
        }
        }
        // Covers the number and plain text fields; check boxes and date fields fail the cast and
        // are connected above. textEdited is emitted for the user's typing and not for setText, so
        // filling the field writes nothing.
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            connect(edit, &QLineEdit::textEdited, this, &FdoEditorFactory::lineEditChanged);
    }
    connect(editor, &QObject::destroyed, this, &FdoEditorFactory::slotEditorDestroyed);
    // Without this entry senderTarget finds nothing and the editor's changes would be dropped
    // silently. slotEditorDestroyed takes it out again.
    m_editors.insert(editor, Target(property, manager));
    return editor;
}

// Fills target with the property and manager of the signalling editor. On false the target is left
// as it was, and callers must return without using it.
bool FdoEditorFactory::senderTarget(Target& target) const {
    const auto it = m_editors.constFind(sender());
    if (it == m_editors.constEnd())
        return false;
    target = *it;
    return true;
}

// The destroyed signal comes from the QObject destructor, when the widget's own part is already
// gone, so the pointer serves as a key and must not be cast or used.
void FdoEditorFactory::slotEditorDestroyed(QObject* editor) {
    if (!m_editors.contains(editor))
        return;
    // Typed text and dates do not announce the end of an edit themselves, so it is done here, when
    // the browser closes their editor.
    emit editingFinished();
    m_editors.remove(editor);
}

void FdoEditorFactory::checkBoxStateChanged(int state) {
    Target target;
    if (!senderTarget(target))
        return;
    auto* box = qobject_cast<QCheckBox*>(sender());
    const bool checked = state == Qt::Checked;
    target.second->setValue(target.first, QVariant(checked), true);
    // The label repeats the state in words and has to be kept in step by hand.
    if (box)
        box->setText(checked ? tr("true") : tr("false"));
    // A tick is a complete edit, so there is no waiting for the editor to close.
    emit editingFinished();
}

void FdoEditorFactory::lineEditChanged(const QString& text) {
    Target target;
    if (!senderTarget(target))
        return;
    // The placeholder stands for differing values and is not itself a value, so getting it back
    // resets the property instead of storing the text.
    if (text == tr("<various values>")) {
        target.second->resetValue(target.first);
        return;
    }
    // Blanks around the text are dropped: " 12 " is stored as 12, and a field holding just blanks
    // clears the value. The manager receives a string for number columns too.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        target.second->clearValue(target.first);
    else
        target.second->setValue(target.first, QVariant(trimmed), true);
}

void FdoEditorFactory::comboBoxChanged(const QString& text) {
    Target target;
    if (!senderTarget(target))
        return;
    target.second->setValue(target.first, QVariant(text), true);
    emit editingFinished();
}

void FdoEditorFactory::dateChanged(const QDate& date) {
    Target target;
    if (!senderTarget(target))
        return;
    target.second->setValue(target.first, QVariant(date), true);
}

void FdoEditorFactory::dateTimeChanged(const QDateTime& dateTime) {
    Target target;
    if (!senderTarget(target))
        return;
    // Stores date and time together at each step of the field; editingFinished follows when the
    // editor is destroyed.
    target.second->setValue(target.first, QVariant(dateTime), true);
}

// Runs the chooser that fits the column, then stores the outcome in one place below. Nothing is
// written if the user backs out.
void FdoEditorFactory::onChooseClicked() {
    Target target;
    if (!senderTarget(target))
        return;
    auto* chooser = qobject_cast<LineEditChooser*>(sender());
    const fdo::ColumnDef* column = target.second->column(target.first);
    if (!chooser || !column)
        return;
    const QString current = target.second->value(target.first, true).toString();
    const QString className = target.second->className()
                                  ? QString::fromWCharArray(target.second->className())
                                  : QString();
    QString chosen;
    const Chooser kind = ChooserOf(column->Name());
    // For tooltips and links an empty result can be a real answer, so acceptance decides. The
    // other kinds have no such flag, and an empty string means that nothing was chosen.
    const bool isTemplate = kind == Chooser::ToolTip || kind == Chooser::Link;
    bool templateAccepted = false;
    switch (kind) {
    case Chooser::Style:
        if (TownweaveUIWrapper* ui = TownweaveUIWrapper::Instance())
            chosen = ui->ChooseStyleForClass(className, current);
        break;
    case Chooser::Material:
        if (TownweaveUIWrapper* ui = TownweaveUIWrapper::Instance())
            chosen = ui->ChooseMaterial(current);
        break;
    case Chooser::Model: {
        OrvApplication* app = OrvApplication::Instance();
        const std::wstring path = UiPrompt::OpenFileName(
            tr("Select a 3D Model File").toStdWString(),
            app ? app->GetUserDataSourcePath().toStdWString() : std::wstring(),
            FileExtensionRegistry::ModelFilesFilter().toStdWString(), chooser);
        // An empty path means the file dialog was cancelled; the remembered folder then stays as
        // it is.
        if (!path.empty()) {
            chosen = QString::fromStdWString(path);
            if (app)
                app->SetUserDataSourcePath(QFileInfo(chosen).absolutePath());
        }
        break;
    }
    case Chooser::ToolTip: {
        ToolTipEditor dialog(className, chooser);
        // Starts from the text in the field, not from the stored value read above.
        dialog.setText(chooser->text());
        templateAccepted = RunTemplateDialog(dialog, "orv::ToolTipEditor");
        // The text is read even after a cancel, but then templateAccepted is false and isTemplate
        // keeps it out of the second branch as well.
        chosen = dialog.text();
        break;
    }
    case Chooser::Link: {
        LinkEditor dialog(className, chooser);
        dialog.setText(chooser->text());
        templateAccepted = RunTemplateDialog(dialog, "orv::LinkEditor");
        chosen = dialog.text();
        break;
    }
    default:
        break;
    }
    if (templateAccepted) {
        // An accepted template is taken as typed: emptied, it clears the value.
        chooser->setText(chosen);
        // Blanks alone count as empty, while a template with other content is stored untrimmed,
        // unlike text typed into the field.
        if (chosen.trimmed().isEmpty())
            target.second->clearValue(target.first);
        else
            target.second->setValue(target.first, QVariant(chosen), true);
        emit editingFinished();
    } else if (!chosen.isEmpty() && !isTemplate) {
        // Style, material or model file: the field and the property are updated together, so that
        // the shown text matches the stored value.
        chooser->setText(chosen);
        target.second->setValue(target.first, QVariant(chosen), true);
        emit editingFinished();
    }
    // The dialog or the button took the focus; giving it back lets the user go on typing in the
    // field, whether or not something was chosen.
    chooser->lineEdit()->setFocus(Qt::OtherFocusReason);
}

} // namespace orv
