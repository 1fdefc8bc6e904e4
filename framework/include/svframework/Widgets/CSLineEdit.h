#pragma once

#include <memory>

#include <QPoint>
#include <QRect>
#include <QString>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/LineEditButton.h"

class QAction;
class QMenu;

namespace orv {

class CSPickerWidget;
class SRSCoordSys;

// A field for the code of a coordinate system: typed (the picker opens filtered by the text
// while it names no system), picked from the popup picker behind the globe button, or recalled
// from the button's menu of recently used systems. The committed code is the last text
// accepted as a system; every abandoned edit falls back to it.
class SVFRAMEWORK_EXPORT CSLineEdit : public LineEditButton {
    Q_OBJECT

public:
    explicit CSLineEdit(QWidget* parent = nullptr);
    explicit CSLineEdit(const QString& text, QWidget* parent = nullptr);
    ~CSLineEdit() override;

    // The system the text names (the admission flags do not apply); null for an empty text.
    std::shared_ptr<SRSCoordSys> coordSys() const;
    void setCoordSys(const std::shared_ptr<SRSCoordSys>& system);
    QString coordSysWkt() const;
    void setCoordSysWkt(const QString& wkt);
    // The text names a system of an admitted kind.
    bool isValidCoordSys();
    void showArbitraryCS(bool show);
    void showGeographicCS(bool show);

    CSPickerWidget* picker() const { return m_picker; }
    QMenu* recentMenu() const { return m_recentMenu; }
    QString committedCode() const { return m_committed; }

signals:
    void coordSysChanged();

protected slots:
    void abortCSPicker();
    void showCSPicker();
    void toggleCSPicker();
    void onEditingFinished();
    void editCode(const QString& text);
    void updateCS(const QString& text);
    void setRecentlyUsedCS(QAction* action);
    void updateRecentlyUsedCS();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void init();

private:
    void revert();

    CSPickerWidget* m_picker = nullptr;
    QString m_committed;
    QMenu* m_recentMenu = nullptr;
    QPoint m_lastGlobal;
    QRect m_lastRect;
};

} // namespace orv
