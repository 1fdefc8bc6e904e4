#include "svstylization/StyleRule.h"

#include <algorithm>
#include <mutex>

namespace orv {

namespace {

// The bindings of every rule, in binding order. Rules are few (one file each) and bound once
// per import run, so a list does.
struct Binding {
    std::weak_ptr<Database> db;
    const Database* key;
    std::shared_ptr<StyleRule> rule;
};

std::mutex& BindingsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Binding>& Bindings() {
    static std::vector<Binding> bindings;
    return bindings;
}

// Drops the bindings of models that are gone, whose address a new model may take.
void DropExpired(std::vector<Binding>& bindings) {
    bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
                                  [](const Binding& b) { return b.db.expired(); }),
                   bindings.end());
}

} // namespace

StyleRule::StyleRule(std::wstring name, std::wstring className, std::wstring filter,
                     std::vector<Assignment> assignments)
    : m_name(std::move(name)), m_className(std::move(className)), m_filter(std::move(filter)),
      m_assignments(std::move(assignments)) {}

StyleRule::~StyleRule() = default;

void StyleRule::SetDatabase(const std::shared_ptr<Database>& db) {
    std::lock_guard<std::mutex> lock(BindingsMutex());
    std::vector<Binding>& bindings = Bindings();
    DropExpired(bindings);
    const StyleRule* self = this;
    bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
                                  [&](const Binding& b) {
                                      return b.rule.get() == self ||
                                             (db && b.key == db.get() && b.rule->Name() == m_name);
                                  }),
                   bindings.end());
    m_db = db;
    if (!db)
        return;
    // The binding keeps the rule for as long as the model lives (rules are made shared).
    std::shared_ptr<StyleRule> keep = weak_from_this().lock();
    if (keep)
        bindings.push_back(Binding{db, db.get(), std::move(keep)});
}

std::vector<std::shared_ptr<StyleRule>> StyleRule::BoundTo(const Database* db) {
    std::vector<std::shared_ptr<StyleRule>> rules;
    {
        std::lock_guard<std::mutex> lock(BindingsMutex());
        std::vector<Binding>& bindings = Bindings();
        DropExpired(bindings);
        for (const Binding& b : bindings)
            if (b.key == db)
                rules.push_back(b.rule);
    }
    std::stable_sort(rules.begin(), rules.end(),
                     [](const std::shared_ptr<StyleRule>& a, const std::shared_ptr<StyleRule>& b) {
                         return a->Value() < b->Value();
                     });
    return rules;
}

} // namespace orv
