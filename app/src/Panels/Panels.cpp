/*
 * Builds the four panel contents from their real widget classes and hands each result to the given
 * parent, which deletes it under Qt's ownership rule.
 */
#include "Panels/Panels.h"

#include <QString>
#include <QWidget>

#include "DataSources/DataSourceExplorer.h"
#include "Panels/ScriptingWidget.h"
#include "Panels/VisualEffectsWidget.h"
#include "svframework/Widgets/ProposalDialog.h"

namespace panels {

QWidget* Placeholder(const QString& objectName, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(objectName);
    return widget;
}

QWidget* MakeProposalPanel(QWidget* parent) {
    auto* panel = new orv::ProposalDialog(parent);
    // Set after construction, so it replaces any object name the dialog's own set-up gave.
    panel->setObjectName(QStringLiteral("ProposalDock"));
    return panel;
}

QWidget* MakeDataSourcePanel(QWidget* parent) {
    return new orv::DataSourceExplorer(parent);
}

QWidget* MakeVisualEffectsPanel(QWidget* parent) {
    return new orv::VisualEffectsWidget(parent);
}

QWidget* MakeScriptingPanel(QWidget* parent) {
    return new orv::ScriptingWidget(parent);
}

} // namespace panels
