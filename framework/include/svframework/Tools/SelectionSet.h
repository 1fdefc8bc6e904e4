#pragma once

#include <cstdint>
#include <memory>

#include <QObject>

#include "svcoreapi/Data/SelectionSet.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class Database;

// The selection of one model as the user interface sees it: the core-API selection set, whose
// every change is announced as Qt signals. The signals are emitted on the changing thread with
// the selection lock held, so listeners may read the selection but must not wait for another
// thread that changes it.
//
// Owned through a shared pointer (the document makes it so): views and highlighting keep the
// core part alive through GetSelectionSet.
class SVFRAMEWORK_EXPORT SelectionSet : public QObject,
                                        public api::SelectionSet,
                                        public std::enable_shared_from_this<SelectionSet> {
    Q_OBJECT

public:
    explicit SelectionSet(const std::shared_ptr<Database>& db, QObject* parent = nullptr);
    ~SelectionSet() override;

    // The core-API part, which views hand to their highlighting: this set itself, sharing its
    // ownership (null when no shared pointer owns the set).
    std::shared_ptr<api::SelectionSet> GetSelectionSet();
    std::shared_ptr<const api::SelectionSet> GetSelectionSet() const;

signals:
    // The class id, or -1 for every class.
    void SelectionWillChange(int classId);
    void SelectionChanged(int classId);
    void SelectableClassIDsHaveChanged();

protected:
    void signalSelectionWillChange(std::int16_t classId) override;
    void signalSelectionHasChanged(std::int16_t classId) override;
    void signalSelectableClassIDsHaveChanged() override;
};

} // namespace orv
