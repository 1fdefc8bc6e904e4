#pragma once

#include <map>
#include <vector>

#include <QJsonValue>
#include <QString>

#include "svcore/runtime/UiPrompt.h"

// The prompt service of a headless run: every question is answered from a JSON file, looked up
// by its title (own dialogs by their class name, menus as "Menu") and taken in order, else
// cancelled; each is logged as "PROMPT: ...". The file holds one object whose members are
// lists of answers: a button name or number for message boxes, a path or list of paths for
// file choosers, "#rrggbb" for colours, the text for input, an entry id for menus, and for
// own dialogs an object naming fields by object name with the values to type into them (for
// a list, the text or row number of the entry to pick) (and "result", 1 when missing).
class HeadlessPrompt : public orv::UiPrompt {
public:
    // Reads the answers; an unreadable file leaves none, with an ERROR line.
    explicit HeadlessPrompt(const QString& answersFile);

    std::uint32_t message(const Message& request) override;
    std::vector<std::wstring> file(const File& request) override;
    ColorAnswer color(const Color& request) override;
    InputAnswer input(const Input& request) override;
    int menu(const Menu& request) override;
    std::intptr_t dialog(const Dialog& request) override;

private:
    // The next answer for the key; undefined when none is left.
    QJsonValue Next(const QString& key);

    std::map<QString, std::vector<QJsonValue>> m_answers;
};
