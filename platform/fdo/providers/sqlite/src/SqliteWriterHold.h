#pragma once
// The implicit transaction an insert or update command keeps open while it lives, so that a
// batch of rows becomes visible to other connections all at once.
#include "SqliteDb.h"

#include <memory>

namespace sqlite_provider {

/// Holds the connection's implicit transaction while the command lives.
class WriterHold {
public:
    void Attach(const std::shared_ptr<Db>& db) {
        if (m_db == db)
            return;
        Detach();
        m_db = db;
        m_db->AttachWriter();
    }
    void Detach() {
        if (m_db)
            m_db->DetachWriter();
        m_db.reset();
    }
    ~WriterHold() { Detach(); }

private:
    std::shared_ptr<Db> m_db;
};

} // namespace sqlite_provider
