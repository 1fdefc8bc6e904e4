#pragma once

#include <QString>

// What the parts of the proposal panel (ProposalDialog*.cpp) share.
namespace orv::proposal_panel {

// The base version, which every proposal branches from.
inline const QString kMaster = QStringLiteral("master");

// The application's name: the title of the panel's messages.
QString ApplicationName();

} // namespace orv::proposal_panel
