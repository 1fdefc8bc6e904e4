#include "Headless/HeadlessPrompt.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QWidget>

#include "svcore/runtime/Log.h"

namespace {

struct ButtonName {
    const char* name;
    std::uint32_t button;
};

const ButtonName kButtons[] = {
    {"Ok", orv::UiPrompt::Ok},           {"Save", orv::UiPrompt::Save},
    {"SaveAll", orv::UiPrompt::SaveAll}, {"Open", orv::UiPrompt::Open},
    {"Yes", orv::UiPrompt::Yes},         {"YesToAll", orv::UiPrompt::YesToAll},
    {"No", orv::UiPrompt::No},           {"NoToAll", orv::UiPrompt::NoToAll},
    {"Abort", orv::UiPrompt::Abort},     {"Retry", orv::UiPrompt::Retry},
    {"Ignore", orv::UiPrompt::Ignore},   {"Close", orv::UiPrompt::Close},
    {"Cancel", orv::UiPrompt::Cancel},   {"Discard", orv::UiPrompt::Discard},
    {"Help", orv::UiPrompt::Help},       {"Apply", orv::UiPrompt::Apply},
    {"Reset", orv::UiPrompt::Reset},     {"RestoreDefaults", orv::UiPrompt::RestoreDefaults},
};

QString ButtonText(std::uint32_t button) {
    for (const ButtonName& b : kButtons)
        if (b.button == button)
            return QString::fromLatin1(b.name);
    return QString::number(button);
}

std::uint32_t ButtonOf(const QJsonValue& answer) {
    if (answer.isDouble())
        return static_cast<std::uint32_t>(answer.toDouble());
    const QString text = answer.toString();
    for (const ButtonName& b : kButtons)
        if (text.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
            return b.button;
    return orv::UiPrompt::Cancel;
}

void Record(const char* kind, const std::wstring& title, const QString& answer) {
    ORV_LOG_INFO(L"PROMPT: " << kind << L" \"" << title << L"\" -> " << answer.toStdWString());
}

// Types the value into the named field, as a user would.
bool Fill(QObject* field, const QJsonValue& value) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setText(value.toVariant().toString());
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(field)) {
        text->setPlainText(value.toVariant().toString());
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        rich->setPlainText(value.toVariant().toString());
    } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (value.isDouble())
            combo->setCurrentIndex(value.toInt());
        else if (combo->isEditable())
            combo->setEditText(value.toString());
        else
            combo->setCurrentIndex(combo->findText(value.toString()));
    } else if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        spin->setValue(value.toInt());
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(field)) {
        real->setValue(value.toDouble());
    } else if (auto* button = qobject_cast<QAbstractButton*>(field)) {
        if (button->isCheckable())
            button->setChecked(value.toBool());
        else if (value.toBool())
            button->click();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(field)) {
        // A list is answered by picking an entry: the one showing the text, or the row.
        QAbstractItemModel* model = view->model();
        if (!model)
            return false;
        QModelIndex entry;
        if (value.isDouble()) {
            entry = model->index(value.toInt(), 0, view->rootIndex());
        } else {
            const QModelIndexList found =
                model->match(model->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                             value.toString(), 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (!found.isEmpty())
                entry = found.first();
        }
        if (!entry.isValid())
            return false;
        view->setCurrentIndex(entry);
    } else {
        return false;
    }
    return true;
}

} // namespace

HeadlessPrompt::HeadlessPrompt(const QString& answersFile) {
    if (answersFile.isEmpty())
        return;
    QFile file(answersFile);
    QJsonParseError error{};
    const QJsonDocument document = file.open(QIODevice::ReadOnly)
                                       ? QJsonDocument::fromJson(file.readAll(), &error)
                                       : QJsonDocument();
    if (!document.isObject()) {
        ORV_LOG_ERROR(L"The prompt answers in '" << answersFile.toStdWString()
                                                 << L"' could not be read: "
                                                 << error.errorString().toStdWString());
        return;
    }
    const QJsonObject answers = document.object();
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        std::vector<QJsonValue>& list = m_answers[it.key()];
        if (it.value().isArray()) {
            for (const QJsonValue& answer : it.value().toArray())
                list.push_back(answer);
        } else {
            list.push_back(it.value());
        }
    }
}

QJsonValue HeadlessPrompt::Next(const QString& key) {
    auto it = m_answers.find(key);
    if (it == m_answers.end() || it->second.empty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonValue answer = it->second.front();
    it->second.erase(it->second.begin());
    return answer;
}

std::uint32_t HeadlessPrompt::message(const Message& request) {
    const QJsonValue answer = Next(QString::fromStdWString(request.title));
    const std::uint32_t button = answer.isUndefined() ? Cancel : ButtonOf(answer);
    ORV_LOG_INFO(L"PROMPT: message \"" << request.title << L"\": " << request.text << L" -> "
                                       << ButtonText(button).toStdWString());
    return button;
}

std::vector<std::wstring> HeadlessPrompt::file(const File& request) {
    const QJsonValue answer = Next(QString::fromStdWString(request.title));
    std::vector<std::wstring> paths;
    if (answer.isArray()) {
        for (const QJsonValue& path : answer.toArray())
            paths.push_back(path.toString().toStdWString());
    } else if (answer.isString()) {
        paths.push_back(answer.toString().toStdWString());
    }
    if (request.kind != Kind::OpenFiles && paths.size() > 1)
        paths.resize(1);
    QStringList shown;
    for (const std::wstring& path : paths)
        shown << QString::fromStdWString(path);
    Record(KindName(request.kind), request.title,
           shown.isEmpty() ? QStringLiteral("cancelled") : shown.join(QStringLiteral(", ")));
    return paths;
}

orv::UiPrompt::ColorAnswer HeadlessPrompt::color(const Color& request) {
    const QJsonValue answer = Next(QString::fromStdWString(request.title));
    ColorAnswer result;
    const QColor chosen(answer.toString());
    if (answer.isString() && chosen.isValid()) {
        result.accepted = true;
        result.argb = chosen.rgba();
    }
    Record("colour", request.title,
           result.accepted ? chosen.name(QColor::HexArgb) : QStringLiteral("cancelled"));
    return result;
}

orv::UiPrompt::InputAnswer HeadlessPrompt::input(const Input& request) {
    const QJsonValue answer = Next(QString::fromStdWString(request.title));
    InputAnswer result;
    if (!answer.isUndefined() && !answer.isNull()) {
        result.accepted = true;
        result.text = answer.toVariant().toString().toStdWString();
    }
    Record(KindName(request.kind), request.title,
           result.accepted ? QString::fromStdWString(result.text) : QStringLiteral("cancelled"));
    return result;
}

int HeadlessPrompt::menu(const Menu&) {
    const QJsonValue answer = Next(QStringLiteral("Menu"));
    const int id = answer.isDouble() ? answer.toInt() : 0;
    Record("menu", L"Menu", id ? QString::number(id) : QStringLiteral("cancelled"));
    return id;
}

std::intptr_t HeadlessPrompt::dialog(const Dialog& request) {
    const QString className = QString::fromStdString(request.className);
    const QJsonValue answer = Next(className);
    const std::wstring title = className.toStdWString();
    auto* widget = static_cast<QWidget*>(request.widget);
    if (!answer.isObject() || !widget) {
        Record("dialog", title, QStringLiteral("cancelled"));
        return 0;
    }
    const QJsonObject fields = answer.toObject();
    if (auto* popup = qobject_cast<QMenu*>(widget)) {
        const QString name = fields.value(QStringLiteral("action")).toString();
        for (QAction* action : popup->actions()) {
            if (!name.isEmpty() && action->objectName() == name) {
                Record("dialog", title, name);
                return reinterpret_cast<std::intptr_t>(action);
            }
        }
        Record("dialog", title, QStringLiteral("cancelled"));
        return 0;
    }
    QStringList filled;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key() == QLatin1String("result"))
            continue;
        QObject* field = widget->findChild<QObject*>(it.key());
        if (field && Fill(field, it.value()))
            filled << it.key();
        else
            ORV_LOG_WARN(L"PROMPT: dialog \"" << title << L"\" has no field '"
                                              << it.key().toStdWString() << L"' to fill");
    }
    const std::intptr_t result = fields.contains(QStringLiteral("result"))
                                     ? fields.value(QStringLiteral("result")).toInt()
                                     : 1;
    Record("dialog", title,
           QStringLiteral("%1 (filled: %2)").arg(result).arg(filled.join(QStringLiteral(", "))));
    return result;
}
