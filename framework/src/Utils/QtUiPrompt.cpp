/*
 * Answers prompt requests with modal Qt dialogs and turns their results back into plain types.
 * Each method converts wide strings to QString, runs the dialog until the user ends it, and
 * reports a cancel in its own way: a Cancel button, an empty list, an answer not accepted, or
 * zero. No state is kept between calls.
 */
#include "svframework/Utils/QtUiPrompt.h"

#include <QAction>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

QString Q(const std::wstring& text) {
    return QString::fromStdWString(text);
}

// The handle must have been made from a QWidget pointer, since a cast from void* neither checks
// nor adjusts it. Null gives a dialog without a parent.
QWidget* Parent(void* handle) {
    return static_cast<QWidget*>(handle);
}

QMessageBox::Icon ToQt(UiPrompt::Icon icon) {
    switch (icon) {
    case UiPrompt::Icon::Information:
        return QMessageBox::Information;
    case UiPrompt::Icon::Warning:
        return QMessageBox::Warning;
    case UiPrompt::Icon::Critical:
        return QMessageBox::Critical;
    case UiPrompt::Icon::Question:
        return QMessageBox::Question;
    case UiPrompt::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Builds the menu recursively. The order of the tests decides what counts: a separator ignores all
// other fields, and an entry with a submenu ignores its id and check state.
void AddEntries(QMenu& menu, const std::vector<UiPrompt::MenuEntry>& entries) {
    for (const UiPrompt::MenuEntry& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        if (!entry.subMenu.empty()) {
            QMenu* sub = menu.addMenu(Q(entry.text));
            sub->setEnabled(entry.enabled);
            AddEntries(*sub, entry.subMenu);
            continue;
        }
        QAction* action = menu.addAction(Q(entry.text));
        action->setData(entry.id);
        action->setEnabled(entry.enabled);
        // Qt ignores setChecked on an action that is not checkable, so a checked entry is made
        // checkable first.
        action->setCheckable(entry.checkable || entry.checked);
        action->setChecked(entry.checked);
    }
}

} // namespace

std::uint32_t QtUiPrompt::message(const Message& request) {
    // The bits are passed to Qt unchanged, so the request's button values must equal those of
    // QMessageBox. The result goes back in the same numbering.
    const auto buttons = QMessageBox::StandardButtons(static_cast<int>(request.buttons));
    // The box lives on the stack; a parent destroyed while it runs must not take it along.
    QMessageBox box(ToQt(request.icon), Q(request.title), Q(request.text), buttons,
                    Parent(request.parent));
    if (request.defaultButton != NoButton)
        box.setDefaultButton(static_cast<QMessageBox::StandardButton>(request.defaultButton));
    const int result = box.exec();
    // Closing the box without a button gives a value that names no offered button.
    if (result == 0 || (static_cast<std::uint32_t>(result) & request.buttons) == 0)
        return Cancel;
    return static_cast<std::uint32_t>(result);
}

// An empty result means that nothing was chosen. OpenFiles can return several paths, the other
// kinds one at most.
std::vector<std::wstring> QtUiPrompt::file(const File& request) {
    std::vector<std::wstring> out;
    QWidget* parent = Parent(request.parent);
    switch (request.kind) {
    case Kind::OpenFiles:
        for (const QString& path : QFileDialog::getOpenFileNames(
                 parent, Q(request.title), Q(request.folder), Q(request.filter)))
            out.push_back(path.toStdWString());
        return out;
    case Kind::SaveFile: {
        const QString path = QFileDialog::getSaveFileName(parent, Q(request.title),
                                                          Q(request.folder), Q(request.filter));
        if (!path.isEmpty())
            out.push_back(path.toStdWString());
        return out;
    }
    case Kind::Folder: {
        const QString path =
            QFileDialog::getExistingDirectory(parent, Q(request.title), Q(request.folder));
        if (!path.isEmpty())
            out.push_back(path.toStdWString());
        return out;
    }
    case Kind::OpenFile: {
        const QString path = QFileDialog::getOpenFileName(parent, Q(request.title),
                                                          Q(request.folder), Q(request.filter));
        if (!path.isEmpty())
            out.push_back(path.toStdWString());
        return out;
    }
    // A kind that is not a file request is logged and answered like a cancelled dialog.
    default:
        ORV_LOG_WARN("File prompt asked with the request kind " << KindName(request.kind)
                                                                << "; cancelled");
        return out;
    }
}

UiPrompt::ColorAnswer QtUiPrompt::color(const Color& request) {
    QColorDialog::ColorDialogOptions options;
    if (request.alpha)
        options |= QColorDialog::ShowAlphaChannel;
    // fromRgba keeps the alpha of the initial colour, which the QColor constructor taking a QRgb
    // would drop. getColor returns an invalid colour on cancel, hence the test below.
    const QColor chosen = QColorDialog::getColor(QColor::fromRgba(request.initial),
                                                 Parent(request.parent), Q(request.title), options);
    ColorAnswer answer;
    if (chosen.isValid()) {
        answer.accepted = true;
        answer.argb = chosen.rgba();
    }
    return answer;
}

UiPrompt::InputAnswer QtUiPrompt::input(const Input& request) {
    bool ok = false;
    QString text;
    // Any kind other than Item gets the plain text box.
    if (request.kind == Kind::Item) {
        QStringList items;
        for (const std::wstring& item : request.items)
            items << Q(item);
        text = QInputDialog::getItem(Parent(request.parent), Q(request.title), Q(request.label),
                                     items, request.current, request.editable, &ok);
    } else {
        text = QInputDialog::getText(Parent(request.parent), Q(request.title), Q(request.label),
                                     QLineEdit::Normal, Q(request.text), &ok);
    }
    InputAnswer answer;
    // The flag separates an accepted empty text from a cancel, which both leave the text empty.
    answer.accepted = ok;
    if (ok)
        answer.text = text.toStdWString();
    return answer;
}

int QtUiPrompt::menu(const Menu& request) {
    QMenu menu(Parent(request.parent));
    AddEntries(menu, request.entries);
    QAction* chosen = menu.exec(QPoint(request.x, request.y));
    // exec() also returns actions chosen in submenus. Zero stands for a dismissed menu, so an
    // entry needs a nonzero id to be told apart from that.
    return chosen ? chosen->data().toInt() : 0;
}

// The meaning of the result depends on the widget: for a menu it is the chosen QAction's address,
// or zero if dismissed; for a dialog it is the code from exec(). The caller must know which one it
// passed.
std::intptr_t QtUiPrompt::dialog(const Dialog& request) {
    // The cast goes through QWidget because the pointer is one to a QWidget, and the compiler can
    // then find the QObject base. A null widget fails both qobject_casts and ends at the warning.
    QObject* object = static_cast<QObject*>(static_cast<QWidget*>(request.widget));
    if (auto* menu = qobject_cast<QMenu*>(object))
        return reinterpret_cast<std::intptr_t>(menu->exec(QPoint(request.x, request.y)));
    if (auto* dialog = qobject_cast<QDialog*>(object))
        return dialog->exec();
    ORV_LOG_WARN("Dialog prompt for " << request.className
                                      << " without a dialog or menu; cancelled");
    return 0;
}

} // namespace orv
