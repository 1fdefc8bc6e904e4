#pragma once

#include <map>

#include <QDialog>

class QListWidgetItem;

namespace orv {

class IAppPreferencesPageHandler;

// The program's preferences: a list of page titles beside the selected page, with OK, Cancel
// and Restore Defaults. The dialog knows nothing of the settings; each page comes with the
// handler that loads, validates, saves and resets it. A page's window title identifies it.
class AppPreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AppPreferencesDialog(QWidget* parent = nullptr);
    ~AppPreferencesDialog() override;

    // False for a null page or handler and for a title that another page has (WARN line).
    // The page becomes a child of the dialog; the handler stays the caller's.
    virtual bool addPage(QWidget* page, IAppPreferencesPageHandler* handler);
    virtual void setCurrentPage(QWidget* page);
    // The first page, in the order added, whose window title is exactly the title.
    virtual QWidget* findPage(const QString& title) const;

public slots:
    void changePage(QListWidgetItem* current, QListWidgetItem* previous);
    void validateAndClose();
    void reset();

private:
    struct Private;
    Private* d;
};

} // namespace orv
