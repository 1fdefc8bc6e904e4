#pragma once

#include "svframework/SvFrameworkExport.h"

#include "svcore/runtime/UiPrompt.h"

namespace orv {

// The prompt service of the running program: every request is shown as the matching Qt
// widget (message box, file, colour or input dialog, menu) and run modally. Parents arrive as
// opaque handles and are taken as QWidget pointers; own dialogs as QDialog or QMenu.
class SVFRAMEWORK_EXPORT QtUiPrompt : public UiPrompt {
public:
    std::uint32_t message(const Message& request) override;
    std::vector<std::wstring> file(const File& request) override;
    ColorAnswer color(const Color& request) override;
    InputAnswer input(const Input& request) override;
    int menu(const Menu& request) override;
    std::intptr_t dialog(const Dialog& request) override;
};

} // namespace orv
