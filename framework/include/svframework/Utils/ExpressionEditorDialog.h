#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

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

    ExpressionEditorDialog(const QStringList& functions, int optionsA, int optionsB,
                           const QString& locale, QWidget* parent = nullptr);
    ~ExpressionEditorDialog() override;

    void SetHelpFile(const QString& help);
    QString HelpFile() const { return m_help; }
    void setShowStartUp(bool show);
    bool showStartUp() const;
    void SetOptionFlag(int flag) { m_optionFlags |= flag; }
    int OptionFlags() const { return m_optionFlags; }
    int OptionsA() const { return m_optionsA; }
    int OptionsB() const { return m_optionsB; }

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

private slots:
    void insertFunction(QListWidgetItem* item);
    void insertProperty(QListWidgetItem* item);
    void showHelp();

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
};

} // namespace orv
