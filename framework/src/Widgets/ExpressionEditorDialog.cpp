/*
 * Lets the user write an FDO filter or expression, with lists of functions and properties to
 * insert and optional controls for drawing a region. The constructor fixes the functions,
 * Prepare() loads the properties, title and text to edit, and Query() reads the text back. OK
 * leads to accept(), which closes the dialog once Validate() finds that the text parses. Drawing
 * is a handshake: drawRegion() calls the shape callback and then runs the event callback until
 * SetSpatialContour() delivers the contour.
 */
#include "svframework/Widgets/ExpressionEditorDialog.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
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
    // An empty text counts as valid, so the dialog can be accepted without a filter.
    if (text.trimmed().isEmpty())
        return QString();
    const std::wstring wide = text.toStdWString();
    QString message;
    try {
        FdoPtr<FdoFilter> filter = FdoFilter::Parse(wide.c_str());
        return QString();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // Copied while the exception is at hand. If the text is no expression either, this message
        // of the filter parser is the one reported.
        message = QString::fromWCharArray(e->GetExceptionMessage());
    }
    // A text such as Height * 2 is no filter but can still be an expression, so it gets a second
    // try.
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
    // Height stays as it is, while Floor Area is put in double quotes because of the space. A
    // quote inside a name is doubled, so a"b becomes "a""b".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

} // namespace

ExpressionEditorDialog::ExpressionEditorDialog(const QStringList& functions, int optionsA,
                                               int optionsB, const QString& locale, QWidget* parent,
                                               ShapeCallback shapeCallback,
                                               EventCallback eventCallback)
    : QDialog(parent), m_optionsA(optionsA), m_optionsB(optionsB), m_locale(locale),
      m_shapeCallback(std::move(shapeCallback)), m_eventCallback(std::move(eventCallback)) {
    setObjectName(QStringLiteral("ExpressionEditorDialog"));
    m_startUp =
        new QLabel(tr("Write a filter such as  Height > 20 AND Name LIKE 'A%'. Double-click "
                      "a function or a property to insert it at the cursor."),
                   this);
    m_startUp->setWordWrap(true);
    m_startUpBox = new QCheckBox(tr("Show this introduction when the editor opens"), this);
    m_startUpBox->setChecked(true);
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
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ExpressionEditorDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ExpressionEditorDialog::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, &ExpressionEditorDialog::showHelp);

    m_shapeBox = new QComboBox(this);
    // The shape travels as item data and drawRegion() casts it back, so neither the order of the
    // entries nor their translated labels matter.
    m_shapeBox->addItem(tr("Rectangle"), SelectionUtil::Rectangle);
    m_shapeBox->addItem(tr("Polygon"), SelectionUtil::Polygon);
    m_shapeBox->addItem(tr("Circle"), SelectionUtil::Circle);
    m_drawRegion = new QPushButton(tr("Draw Region"), this);
    connect(m_drawRegion, &QPushButton::clicked, this, &ExpressionEditorDialog::drawRegion);
    // Tests the member, because the shapeCallback parameter has already been moved from. Without
    // the option bit or without a callback the region controls stay hidden.
    const bool spatial = (optionsB & kSpatialSelection) && m_shapeCallback;
    m_shapeBox->setVisible(spatial);
    m_drawRegion->setVisible(spatial);
    auto* region = new QHBoxLayout;
    region->addWidget(m_shapeBox);
    region->addWidget(m_drawRegion);
    region->addStretch();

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
    layout->addLayout(region);
    layout->addWidget(m_error);
    layout->addWidget(m_startUpBox);
    layout->addWidget(m_buttons);
}

ExpressionEditorDialog::~ExpressionEditorDialog() = default;

// The native window may not exist yet; the owner is then just remembered, and showEvent() applies
// it.
void ExpressionEditorDialog::SetGRVAppWindow(QWindow* owner) {
    m_appWindow = owner;
    if (windowHandle())
        windowHandle()->setTransientParent(owner);
}

void ExpressionEditorDialog::showEvent(QShowEvent* event) {
    // The owner is a window of the system, not a parent widget: the main window may go away
    // first without taking the dialog with it.
    if (m_appWindow && windowHandle())
        windowHandle()->setTransientParent(m_appWindow);
    QDialog::showEvent(event);
}

// Clearing the flag is what ends the wait in drawRegion(). With no drawing pending the call simply
// stores the contour.
void ExpressionEditorDialog::SetSpatialContour(
    const SpatialSelectionManipulator::Contour& contour) {
    m_contour = contour;
    m_awaitingContour = false;
}

void ExpressionEditorDialog::drawRegion() {
    // Events handled during the wait could start a second drawing, so a request made while one is
    // pending is dropped.
    if (!m_shapeCallback || m_awaitingContour)
        return;
    m_contour.clear();
    // Raised before the callback runs: a callback that answers at once through SetSpatialContour()
    // clears it again, and the loop below is skipped.
    m_awaitingContour = true;
    m_drawRegion->setEnabled(false);
    m_shapeCallback(static_cast<SelectionUtil::SpatialShape>(m_shapeBox->currentData().toInt()));
    // Without event processing nobody could finish the drawing; the owner then answers, if at
    // all, after the dialog.
    while (m_awaitingContour && m_eventCallback)
        m_eventCallback();
    m_awaitingContour = false;
    m_drawRegion->setEnabled(true);
}

void ExpressionEditorDialog::SetHelpFile(const QString& help) {
    m_help = help;
}

// setChecked() emits toggled just when the state changes, so the label is set explicitly to match
// in either case.
void ExpressionEditorDialog::setShowStartUp(bool show) {
    m_startUpBox->setChecked(show);
    m_startUp->setVisible(show);
}

// Asks the box and not the label, whose isVisible() is false as long as the dialog itself is
// hidden.
bool ExpressionEditorDialog::showStartUp() const {
    return m_startUpBox->isChecked();
}

// Replaces the properties, title and text and clears the message of an earlier check; the function
// list from the constructor stays.
void ExpressionEditorDialog::Prepare(const QString& className, const QStringList& properties,
                                     const QString& title, const QString& expression) {
    m_className = className;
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

// Shows the parser's message, or clears the label when the text parses, so that a corrected text
// also removes the old message.
bool ExpressionEditorDialog::Validate() {
    const QString failure = ParseFailure(Query());
    m_error->setText(failure);
    return failure.isEmpty();
}

// A text that does not parse keeps the dialog open, with the reason shown by Validate().
void ExpressionEditorDialog::accept() {
    if (Validate())
        QDialog::accept();
}

void ExpressionEditorDialog::insertFunction(QListWidgetItem* item) {
    if (!item)
        return;
    // Area is inserted as Area(), and the cursor then steps back one character to stand between
    // the parentheses, ready for the arguments.
    m_editor->insertPlainText(item->text() + QStringLiteral("()"));
    m_editor->moveCursor(QTextCursor::PreviousCharacter);
    m_editor->setFocus();
}

void ExpressionEditorDialog::insertProperty(QListWidgetItem* item) {
    if (!item)
        return;
    m_editor->insertPlainText(PropertyText(item->text()));
    m_editor->setFocus();
}

// Without a help page the button does nothing; a page that fails to open is logged and the dialog
// carries on.
void ExpressionEditorDialog::showHelp() {
    if (!m_help.isEmpty() && !QDesktopServices::openUrl(QUrl(m_help)))
        ORV_LOG_WARN("The help page " << m_help.toStdWString() << " could not be opened");
}

} // namespace orv
