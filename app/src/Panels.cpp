/*
 * Builds the contents of four main-window panels. The proposal and scripting makers create real
 * widgets, the data-source and visual-effects makers an empty widget under a fixed object name. A
 * result given a parent is deleted with it; with a null parent the caller owns it.
 */
#include "Panels.h"

#include <QString>
#include <QWidget>

#include "ScriptingWidget.h"
#include "svframework/Widgets/ProposalDialog.h"

namespace panels {

QWidget* Placeholder(const QString& objectName, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(objectName);
    return widget;
}

QWidget* MakeProposalPanel(QWidget* parent) {
    auto* panel = new orv::ProposalDialog(parent);
    panel->setObjectName(QStringLiteral("ProposalDock"));
    return panel;
}

QWidget* MakeDataSourcePanel(QWidget* parent) {
    // data-source panel: plugged in when it exists
    return Placeholder(QStringLiteral("DataSourceExplorerDock"), parent);
}

QWidget* MakeVisualEffectsPanel(QWidget* parent) {
    // visual-effects panel: plugged in when it exists
    return Placeholder(QStringLiteral("VisualEffectsDock"), parent);
}

QWidget* MakeScriptingPanel(QWidget* parent) {
    return new orv::ScriptingWidget(parent);
}

} // namespace panels
