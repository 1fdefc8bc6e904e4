#pragma once

#include "svstylization/SvStylizationExport.h"

#include <memory>
#include <string>
#include <vector>

namespace orv {

class StyleRule;

// Style rules stored as files: every "*.rule" file directly in a folder is one rule, named
// after the file, read in file-name order. A rule file is UTF-8 text of "key: value" lines
// ('#' starts a comment line):
//   class: Buildings
//   filter: _RuleStyle NULL            (optional; FDO filter text)
//   set: _RuleStyle = brick_facades:Achilles   (one or more)
class SVSTYLIZATION_EXPORT StyleRuleIO {
public:
    // Appends the folder's rules. False (with a WARN line naming the file and line) when the
    // folder cannot be read or a rule file is not a rule; nothing is appended then.
    static bool ReadStyleRules(const std::wstring& folder,
                               std::vector<std::shared_ptr<StyleRule>>& rules);
    // One rule from its text; empty (with `error` set) when the text is not a rule.
    static std::shared_ptr<StyleRule> ParseRule(const std::wstring& name, const std::string& text,
                                                std::string& error);
};

} // namespace orv
