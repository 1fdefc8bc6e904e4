/*
 * Lets the user write a filter or expression, with lists of functions and properties to insert by
 * double-click. The constructor builds the widgets and fills the function list; Prepare then loads
 * the properties, title and text for one use. OK goes through accept(), which closes the dialog
 * only when Validate() finds that the FDO parser takes the text. The caller reads the result from
 * Query().
 */
#include "svframework/Utils/ExpressionEditorDialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoExpression.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// The parser's message for a text that is neither a filter nor an expression; empty when it
// is one of them.
QString ParseFailure(const QString& text) {
    // Blank text counts as valid, so the dialog can be accepted with nothing in it.
    if (text.trimmed().isEmpty())
        return QString();
    const std::wstring wide = text.toStdWString();
    QString message;
    try {
        FdoPtr<FdoFilter> filter = FdoFilter::Parse(wide.c_str());
        return QString();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // The filter parser's message is the one kept: it is shown only if the expression parse
        // below fails as well, and that second message is dropped.
        message = QString::fromWCharArray(e->GetExceptionMessage());
    }
    try {
        FdoPtr<FdoExpression> expression = FdoExpression::Parse(wide.c_str());
        return QString();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
    }
    return message;
}

// A property name as FDO text: quoted unless it is a plain identifier.
QString PropertyText(const QString& name) {
    // Height passes unchanged, while Roof Type becomes "Roof Type" in double quotes. A quote
    // inside the name is doubled, so that it does not end the quoted name early.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

} // namespace

ExpressionEditorDialog::ExpressionEditorDialog(const QStringList& functions, int optionsA,
                                               int optionsB, const QString& locale, QWidget* parent)
    : QDialog(parent), m_optionsA(optionsA), m_optionsB(optionsB), m_locale(locale) {
    setObjectName(QStringLiteral("ExpressionEditorDialog"));
    // The widgets have the dialog as parent, so Qt deletes them with it and the destructor has
    // nothing to do.
    m_startUp =
        new QLabel(tr("Write a filter such as  Height > 20 AND Name LIKE 'A%'. Double-click "
                      "a function or a property to insert it at the cursor."),
                   this);
    m_startUp->setWordWrap(true);
    m_startUpBox = new QCheckBox(tr("Show this introduction when the editor opens"), this);
    m_startUpBox->setChecked(true);
    // Ticking or clearing the box shows or hides the introduction at once; showStartUp() later
    // reports the state for the caller to keep.
    connect(m_startUpBox, &QCheckBox::toggled, m_startUp, &QLabel::setVisible);

    m_editor = new QPlainTextEdit(this);
    m_functions = new QListWidget(this);
    m_functions->addItems(functions);
    m_properties = new QListWidget(this);
    connect(m_functions, &QListWidget::itemDoubleClicked, this,
            &ExpressionEditorDialog::insertFunction);
    connect(m_properties, &QListWidget::itemDoubleClicked, this,
            &ExpressionEditorDialog::insertProperty);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));

    m_buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // Ok is tied to the dialog's own accept(), so the text is checked before the dialog can close.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ExpressionEditorDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ExpressionEditorDialog::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, &ExpressionEditorDialog::showHelp);

    auto* lists = new QHBoxLayout;
    auto* functionColumn = new QVBoxLayout;
    functionColumn->addWidget(new QLabel(tr("Functions"), this));
    functionColumn->addWidget(m_functions);
    auto* propertyColumn = new QVBoxLayout;
    propertyColumn->addWidget(new QLabel(tr("Properties"), this));
    propertyColumn->addWidget(m_properties);
    lists->addLayout(functionColumn);
    lists->addLayout(propertyColumn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_startUp);
    layout->addWidget(m_editor);
    layout->addLayout(lists);
    layout->addWidget(m_error);
    layout->addWidget(m_startUpBox);
    layout->addWidget(m_buttons);
}

ExpressionEditorDialog::~ExpressionEditorDialog() = default;

void ExpressionEditorDialog::SetHelpFile(const QString& help) {
    m_help = help;
}

void ExpressionEditorDialog::setShowStartUp(bool show) {
    m_startUpBox->setChecked(show);
    // The box emits toggled only when its state changes, so the label is set directly as well and
    // is right even when the box already had this value.
    m_startUp->setVisible(show);
}

bool ExpressionEditorDialog::showStartUp() const {
    return m_startUpBox->isChecked();
}

void ExpressionEditorDialog::Prepare(const QString& className, const QStringList& properties,
                                     const QString& title, const QString& expression) {
    m_className = className;
    // Cleared first because the dialog can be prepared repeatedly; the function list belongs to
    // the constructor and stays. The error goes too, as it referred to the previous text.
    m_properties->clear();
    m_properties->addItems(properties);
    setWindowTitle(title);
    m_editor->setPlainText(expression);
    m_error->clear();
}

QStringList ExpressionEditorDialog::Properties() const {
    QStringList names;
    for (int i = 0; i < m_properties->count(); ++i)
        names << m_properties->item(i)->text();
    return names;
}

QStringList ExpressionEditorDialog::Functions() const {
    QStringList names;
    for (int i = 0; i < m_functions->count(); ++i)
        names << m_functions->item(i)->text();
    return names;
}

QString ExpressionEditorDialog::Query() const {
    return m_editor->toPlainText();
}

bool ExpressionEditorDialog::Validate() {
    const QString failure = ParseFailure(Query());
    // Success sets an empty text, which removes the message of an earlier failed attempt.
    m_error->setText(failure);
    return failure.isEmpty();
}

void ExpressionEditorDialog::accept() {
    // On failure the dialog stays open with the parser's message showing, and the text is left for
    // the user to correct.
    if (Validate())
        QDialog::accept();
}

void ExpressionEditorDialog::insertFunction(QListWidgetItem* item) {
    if (!item)
        return;
    m_editor->insertPlainText(item->text() + QStringLiteral("()"));
    // Steps back over the closing parenthesis, so after inserting Length() the cursor stands
    // between the parentheses, ready for the argument.
    m_editor->moveCursor(QTextCursor::PreviousCharacter);
    m_editor->setFocus();
}

void ExpressionEditorDialog::insertProperty(QListWidgetItem* item) {
    if (!item)
        return;
    // Quoted where needed, so that the parser reads a name with blanks or signs as one identifier.
    m_editor->insertPlainText(PropertyText(item->text()));
    m_editor->setFocus();
}

void ExpressionEditorDialog::showHelp() {
    // With no help page set, the button does nothing; a warning is logged only when opening a page
    // was tried and failed.
    if (!m_help.isEmpty() && !QDesktopServices::openUrl(QUrl(m_help)))
        ORV_LOG_WARN("The help page " << m_help.toStdWString() << " could not be opened");
}

} // namespace orv
