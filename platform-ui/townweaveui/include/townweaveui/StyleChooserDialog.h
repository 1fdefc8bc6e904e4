#pragma once

#include <vector>

#include <QDialog>
#include <QIcon>
#include <QString>

#include "townweaveui/TownweaveUIExport.h"

class QListWidget;

namespace orv {

// The choosers' own dialog: a list of styles (preview, name, catalogue) with the current one
// selected. It runs through the prompt service; the caller reads the choice after an accept.
class TOWNWEAVEUI_EXPORT StyleChooserDialog : public QDialog {
    Q_OBJECT

public:
    // The class name the prompt service is told, so that a scripted answer can tell it apart.
    static const char* const kPromptClassName;

    struct Entry {
        QString reference; // "catalogue id:style id"
        QString name;
        QString catalogueName;
        int catalogueType = -1;
        QIcon icon;
    };

    StyleChooserDialog(const QString& title, const std::vector<Entry>& entries,
                       const QString& current, QWidget* parent = nullptr);
    ~StyleChooserDialog() override;

    int count() const;
    // The offered entries, in list order.
    const std::vector<Entry>& entries() const { return m_entries; }
    // Selects the first entry of that reference (of that type, when one is given); false when
    // none is offered.
    bool selectReference(const QString& reference, int catalogueType = -1);
    // The reference of the selected entry; empty when none is selected.
    QString chosenReference() const;

private:
    std::vector<Entry> m_entries;
    QListWidget* m_list;
};

} // namespace orv
