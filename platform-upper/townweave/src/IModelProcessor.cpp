/*
 * Defines the interface's destructor and a CurrentLevel that answers -1.
 */
#include "townweave/IModelProcessor.h"

namespace Townweave {

IModelProcessor::~IModelProcessor() = default;

int IModelProcessor::CurrentLevel() const {
    return -1;
}

} // namespace Townweave
