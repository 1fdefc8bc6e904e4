#include "svscript/Velm.h"

namespace velm {
namespace js {

Velm::Velm(QObject* parent) : QObject(parent) {}

} // namespace js
} // namespace velm
