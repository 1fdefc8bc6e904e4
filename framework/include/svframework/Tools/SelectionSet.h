#pragma once

#include <memory>

#include <QObject>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class Database;
namespace api {
class SelectionSet;
}

// The selection of one model as the user interface sees it: the core-API selection set, whose
// every change is announced as Qt signals. The signals are emitted on the changing thread with
// the selection lock held, so listeners may read the selection but must not wait for another
// thread that changes it.
class SVFRAMEWORK_EXPORT SelectionSet : public QObject {
    Q_OBJECT

public:
    explicit SelectionSet(const std::shared_ptr<Database>& db, QObject* parent = nullptr);
    ~SelectionSet() override;

    // The core-API part, which views hand to their highlighting.
    const std::shared_ptr<api::SelectionSet>& GetSelectionSet() const { return m_selection; }
    std::shared_ptr<Database> getDatabase() const;

signals:
    // The class id, or -1 for every class.
    void SelectionWillChange(int classId);
    void SelectionChanged(int classId);
    void SelectableClassIDsHaveChanged();

private:
    class Announcing;
    std::shared_ptr<api::SelectionSet> m_selection;
};

} // namespace orv
