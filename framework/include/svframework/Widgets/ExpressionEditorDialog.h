#pragma once

#include "svframework/SvFrameworkExport.h"

#include <functional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWindow>

#include "svframework/Tools/SpatialSelectionManipulator.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace orv {

// The dialog in which the user writes an FDO filter or expression: a text field, the FDO
// functions and the class's properties to insert with a double click, and an introduction the
// user may turn off. OK takes only a text that the FDO parser reads (as a filter or as an
// expression); otherwise the parser's message shows and the dialog stays open.
class SVFRAMEWORK_EXPORT ExpressionEditorDialog : public QDialog {
    Q_OBJECT
public:
    // The option flag saying that the dialog runs without an FDO connection.
    static constexpr int kNoConnection = 8;
    // Bit 0 of the second option word offers drawing a region in the view.
    static constexpr int kSpatialSelection = 1;

    // Asks the owner to let the user draw a contour of that shape; the owner answers through
    // SetSpatialContour.
    using ShapeCallback = std::function<void(SelectionUtil::SpatialShape)>;
    // Lets the owner's events run once while a contour is awaited.
    using EventCallback = std::function<void()>;

    ExpressionEditorDialog(const QStringList& functions, int optionsA, int optionsB,
                           const QString& locale, QWidget* parent = nullptr,
                           ShapeCallback shapeCallback = {}, EventCallback eventCallback = {});
    ~ExpressionEditorDialog() override;

    void SetHelpFile(const QString& help);
    QString HelpFile() const { return m_help; }
    void setShowStartUp(bool show);
    bool showStartUp() const;
    void SetOptionFlag(int flag) { m_optionFlags |= flag; }
    int OptionFlags() const { return m_optionFlags; }
    int OptionsA() const { return m_optionsA; }
    int OptionsB() const { return m_optionsB; }
    // The window the dialog stays above.
    void SetGRVAppWindow(QWindow* owner);
    QWindow* AppWindow() const { return m_appWindow; }
    // The contour the user drew, empty when the drawing was given up.
    void SetSpatialContour(const SpatialSelectionManipulator::Contour& contour);
    const SpatialSelectionManipulator::Contour& SpatialContour() const { return m_contour; }
    bool IsAwaitingContour() const { return m_awaitingContour; }

    // Sets up one run: the caption, the text to start with, and the class whose properties
    // are offered (its name too).
    void Prepare(const QString& className, const QStringList& properties, const QString& title,
                 const QString& expression);
    QString ClassName() const { return m_className; }
    QStringList Properties() const;
    QStringList Functions() const;
    QString Query() const;

    // Whether the text parses; when it does not, the parser's message is shown.
    bool Validate();
    void accept() override;

    QPlainTextEdit* Editor() const { return m_editor; }
    QListWidget* FunctionList() const { return m_functions; }
    QListWidget* PropertyList() const { return m_properties; }
    QLabel* ErrorLabel() const { return m_error; }
    QCheckBox* StartUpBox() const { return m_startUpBox; }
    QDialogButtonBox* Buttons() const { return m_buttons; }
    QComboBox* ShapeBox() const { return m_shapeBox; }
    QPushButton* DrawRegionButton() const { return m_drawRegion; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void insertFunction(QListWidgetItem* item);
    void insertProperty(QListWidgetItem* item);
    void showHelp();
    void drawRegion();

private:
    int m_optionsA;
    int m_optionsB;
    int m_optionFlags = 0;
    QString m_locale;
    QString m_help;
    QString m_className;
    QLabel* m_startUp;
    QCheckBox* m_startUpBox;
    QPlainTextEdit* m_editor;
    QListWidget* m_functions;
    QListWidget* m_properties;
    QLabel* m_error;
    QDialogButtonBox* m_buttons;
    QComboBox* m_shapeBox;
    QPushButton* m_drawRegion;
    ShapeCallback m_shapeCallback;
    EventCallback m_eventCallback;
    QPointer<QWindow> m_appWindow;
    SpatialSelectionManipulator::Contour m_contour;
    bool m_awaitingContour = false;
};

} // namespace orv
