#include "svframework/Tools/NavToolBase.h"

namespace orv {

NavToolBase::NavToolBase(QObject* parent) : Tool(parent) {}

NavToolBase::~NavToolBase() = default;

void NavToolBase::ResetViewPoint() {}

} // namespace orv
