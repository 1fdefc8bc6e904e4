#pragma once

#include <QPointer>
#include <QStringList>

#include "svframework/ADragDropEventHandler.h"

class AtriumMainWindow;

// Turns files dropped on the main window into data sources of the open model. A drag is taken
// when one of its local files has a data provider; the drop lets every matching provider
// connect its files, saves the configurations into the model and opens the data-source panel
// on them, ready to be configured. The import itself is left to the user.
class ImportDnDHandler : public orv::ADragDropEventHandler {
    Q_OBJECT

public:
    ImportDnDHandler();
    ~ImportDnDHandler() override;

    bool dragEnterEvent(QWidget* widget, QDragEnterEvent* event) override;
    void dropEvent(QWidget* widget, QDropEvent* event) override;

    // The local files of the last drag that entered the window.
    const QStringList& PendingFiles() const { return m_files; }

signals:
    // Queued to onDropped, so that the window system's drag has ended before providers
    // connect files and dialogs open.
    void dropped();

private slots:
    void onDropped();

private:
    QStringList m_files;
    QPointer<AtriumMainWindow> m_window;
};
