#pragma once

class QString;
class QWidget;

// The contents of the main window's panels that come from other parts of the program. A panel
// whose library may be missing (the style panels) falls back to an empty widget under the name
// the dock table gives it, so that the dock, its place and its button still behave.
namespace panels {

// An empty panel with the given object name.
QWidget* Placeholder(const QString& objectName, QWidget* parent);

QWidget* MakeProposalPanel(QWidget* parent);
QWidget* MakeDataSourcePanel(QWidget* parent);
QWidget* MakeVisualEffectsPanel(QWidget* parent);
QWidget* MakeScriptingPanel(QWidget* parent);

} // namespace panels
