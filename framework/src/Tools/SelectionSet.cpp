/*
 * Adds Qt signals to the core selection set: each notification override calls the base first and
 * then emits, so the base has finished its own handling when directly connected slots run.
 */
#include "svframework/Tools/SelectionSet.h"

namespace orv {

SelectionSet::SelectionSet(const std::shared_ptr<Database>& db, QObject* parent)
    : QObject(parent), api::SelectionSet(db, nullptr) {}

SelectionSet::~SelectionSet() = default;

// Gives null while no shared_ptr owns the object, where shared_from_this would throw.
std::shared_ptr<api::SelectionSet> SelectionSet::GetSelectionSet() {
    return weak_from_this().lock();
}

std::shared_ptr<const api::SelectionSet> SelectionSet::GetSelectionSet() const {
    return weak_from_this().lock();
}

void SelectionSet::signalSelectionWillChange(std::int16_t classId) {
    api::SelectionSet::signalSelectionWillChange(classId);
    emit SelectionWillChange(classId);
}

void SelectionSet::signalSelectionHasChanged(std::int16_t classId) {
    api::SelectionSet::signalSelectionHasChanged(classId);
    emit SelectionChanged(classId);
}

void SelectionSet::signalSelectableClassIDsHaveChanged() {
    api::SelectionSet::signalSelectableClassIDsHaveChanged();
    emit SelectableClassIDsHaveChanged();
}

} // namespace orv
