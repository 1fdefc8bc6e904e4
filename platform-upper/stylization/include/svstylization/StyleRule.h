#pragma once

#include "svstylization/SvStylizationExport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv {

class Database;

// One style rule: the features of a class that pass a filter get the rule's values. A rule
// takes part in `StyleRuleProcessor::ApplyRules` once it is bound to a model database; rules
// of one database are applied by ascending priority (the rule's 16-bit value), rules of equal
// priority in the order they were bound, so the later one wins where two set one column.
class SVSTYLIZATION_EXPORT StyleRule : public std::enable_shared_from_this<StyleRule> {
public:
    using Assignment = std::pair<std::wstring, std::wstring>;

    StyleRule(std::wstring name, std::wstring className, std::wstring filter,
              std::vector<Assignment> assignments);
    ~StyleRule();
    StyleRule(const StyleRule&) = delete;
    StyleRule& operator=(const StyleRule&) = delete;

    const std::wstring& Name() const { return m_name; }
    const std::wstring& ClassName() const { return m_className; }
    // FDO filter text; empty means every feature of the class.
    const std::wstring& Filter() const { return m_filter; }
    // Column and value text, in the file's order.
    const std::vector<Assignment>& Assignments() const { return m_assignments; }

    short Value() const { return m_value; }
    void SetValue(short value) { m_value = value; }

    // Binds the rule to a model (an empty pointer unbinds it). A rule of the same name bound
    // to that model before is replaced. The binding does not keep the model alive.
    void SetDatabase(const std::shared_ptr<Database>& db);
    std::shared_ptr<Database> GetDatabase() const { return m_db.lock(); }

    // The rules bound to a model, by ascending value, then in binding order.
    static std::vector<std::shared_ptr<StyleRule>> BoundTo(const Database* db);

private:
    std::wstring m_name;
    std::wstring m_className;
    std::wstring m_filter;
    std::vector<Assignment> m_assignments;
    short m_value = 0;
    std::weak_ptr<Database> m_db;
};

} // namespace orv
