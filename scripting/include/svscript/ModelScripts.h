#pragma once

#include <string>

#include <QString>

#include "svscript/SvScriptExport.h"

namespace orv {
namespace api {
struct FdoDataImportConfig;
}
} // namespace orv

namespace velm {
namespace js {

// Whether a mapping script stored in a model may run. Such scripts travel with models (through
// proposals and clones) and so may come from anyone; the user setting "Run scripts stored in
// models" decides: "Never", "Ask" (the default: the user is asked once per model while the
// program runs), "For this session" (until the program ends) or "Always". Scripts the program
// writes from mapping tables are its own and are not subject to it.
class SVSCRIPT_EXPORT ModelScripts {
public:
    // The user setting's key and its values.
    static const QString kSetting;
    static const QString kNever;
    static const QString kAsk;
    static const QString kForThisSession;
    static const QString kAlways;

    // Decides on the GUI thread, asking through the prompt service when the setting says so;
    // a caller on another thread waits for the answer.
    static bool MayRun(const orv::api::FdoDataImportConfig& config);
    // The same decision for any script stored in a model file (tooltip scripts, say); the
    // question starts with the sentence that tells which script wants to run. One answer covers
    // every script of the model.
    static bool MayRunFromModel(const std::wstring& modelFile, const std::wstring& what);
    // The decision as it stands, without asking: true when the setting allows every model's
    // scripts or the user allowed this model's while the program runs. Balloons take it for
    // the scripts of their pages, which appear as the mouse rests and so never ask.
    static bool AllowedWithoutAsking(const std::wstring& modelFile);
    // Program start: a permission given for the previous session ends.
    static void StartSession();
};

} // namespace js
} // namespace velm
