#pragma once

#include <memory>

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class Ui_CSPickerWidget;

namespace orv {

class CSPickerItemDelegate;
class CSPickerModel;

// Finds a coordinate system in the dictionary by category and search text and answers its
// code. In popup mode it hangs under a coordinate-system field that feeds it the field's text;
// in dialog mode it has its own search field and OK and Cancel.
class SVFRAMEWORK_EXPORT CSPickerWidget : public QDialog {
    Q_OBJECT

public:
    explicit CSPickerWidget(QWidget* parent = nullptr, bool popup = false);
    ~CSPickerWidget() override;

    QString currentCS() const;
    void setCurrentCS(const QString& code);

    bool showArbitraryCS() const { return m_showArbitraryCS; }
    void setShowArbitraryCS(bool show) { m_showArbitraryCS = show; }
    bool showGeographicCS() const { return m_showGeographicCS; }
    void setShowGeographicCS(bool show) { m_showGeographicCS = show; }

    Ui_CSPickerWidget* form() const { return m_ui.get(); }
    CSPickerModel* model() const { return m_model; }

    static const char* RecentListName;

signals:
    void accepted(const QString& code);

public slots:
    void setFilter(const QString& filter);
    void addRecentlyUsedCS(const QString& code);
    void accept() override;
    void categoryChanged(const QModelIndex& current, const QModelIndex& previous);
    void systemChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void selectCode(const QModelIndex& index);
    void updateCount();

    std::shared_ptr<Ui_CSPickerWidget> m_ui;
    CSPickerItemDelegate* m_delegate = nullptr;
    CSPickerModel* m_model = nullptr;
    bool m_showArbitraryCS = true;
    bool m_showGeographicCS = true;
};

} // namespace orv
