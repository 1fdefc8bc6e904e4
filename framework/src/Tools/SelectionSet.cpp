#include "svframework/Tools/SelectionSet.h"

#include "svcoreapi/Data/SelectionSet.h"

namespace orv {

// Forwards the core selection's change hooks to the Qt object. The core part may outlive
// the Qt object (views hold it), so the owner detaches it on destruction.
class SelectionSet::Announcing : public api::SelectionSet {
public:
    Announcing(const std::shared_ptr<Database>& db, orv::SelectionSet* owner)
        : api::SelectionSet(db, nullptr), m_owner(owner) {}
    void detach() { m_owner = nullptr; }

protected:
    void signalSelectionWillChange(std::int16_t classId) override {
        api::SelectionSet::signalSelectionWillChange(classId);
        if (m_owner)
            emit m_owner->SelectionWillChange(classId);
    }
    void signalSelectionHasChanged(std::int16_t classId) override {
        api::SelectionSet::signalSelectionHasChanged(classId);
        if (m_owner)
            emit m_owner->SelectionChanged(classId);
    }
    void signalSelectableClassIDsHaveChanged() override {
        api::SelectionSet::signalSelectableClassIDsHaveChanged();
        if (m_owner)
            emit m_owner->SelectableClassIDsHaveChanged();
    }

private:
    orv::SelectionSet* m_owner;
};

SelectionSet::SelectionSet(const std::shared_ptr<Database>& db, QObject* parent)
    : QObject(parent), m_selection(std::make_shared<Announcing>(db, this)) {}

SelectionSet::~SelectionSet() {
    static_cast<Announcing*>(m_selection.get())->detach();
}

std::shared_ptr<Database> SelectionSet::getDatabase() const {
    return m_selection->getDatabase();
}

} // namespace orv
