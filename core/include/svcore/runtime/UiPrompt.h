#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "svcore/SvCoreExport.h"

namespace orv {

// The one way the program asks the user something modal: message boxes, file, folder and
// colour choosers, text and item input, pop-up menus and the program's own dialogs. The
// interface carries no toolkit types, so that libraries below the user interface can ask too
// and tests can answer without showing anything. Widgets travel as opaque handles.
//
// With no implementation installed nothing is shown: each request logs a WARN naming it and
// is answered as if the user cancelled.
class SVCORE_EXPORT UiPrompt {
public:
    enum class Icon { None = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };

    // Button flags; the values are those of the usual toolkit's standard buttons, so that an
    // implementation can pass them through.
    enum Button : std::uint32_t {
        NoButton = 0,
        Ok = 0x00000400,
        Save = 0x00000800,
        SaveAll = 0x00001000,
        Open = 0x00002000,
        Yes = 0x00004000,
        YesToAll = 0x00008000,
        No = 0x00010000,
        NoToAll = 0x00020000,
        Abort = 0x00040000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
        Help = 0x01000000,
        Apply = 0x02000000,
        Reset = 0x04000000,
        RestoreDefaults = 0x08000000,
    };

    enum class Kind {
        Message,
        OpenFile,
        OpenFiles,
        SaveFile,
        Folder,
        Color,
        Text,
        Item,
        Menu,
        Dialog
    };

    struct Message {
        Icon icon = Icon::None;
        std::wstring title;
        std::wstring text;
        std::uint32_t buttons = Ok;
        std::uint32_t defaultButton = NoButton;
        void* parent = nullptr;
    };

    // Open, save or folder choice. The filter is "Name (*.a *.b);;All Files (*)".
    struct File {
        Kind kind = Kind::OpenFile;
        std::wstring title;
        std::wstring folder;
        std::wstring filter;
        void* parent = nullptr;
    };

    struct Color {
        std::wstring title;
        std::uint32_t initial = 0xFFFFFFFFu; // 0xAARRGGBB
        bool alpha = false;
        void* parent = nullptr;
    };
    struct ColorAnswer {
        bool accepted = false;
        std::uint32_t argb = 0;
    };

    // Free text (Kind::Text) or one of the items (Kind::Item).
    struct Input {
        Kind kind = Kind::Text;
        std::wstring title;
        std::wstring label;
        std::wstring text;
        std::vector<std::wstring> items;
        int current = 0;
        bool editable = false;
        void* parent = nullptr;
    };
    struct InputAnswer {
        bool accepted = false;
        std::wstring text;
    };

    // A pop-up menu entry; id 0 is reserved for "nothing chosen".
    struct MenuEntry {
        MenuEntry() = default;
        MenuEntry(int entryId, std::wstring entryText) : id(entryId), text(std::move(entryText)) {}
        static MenuEntry Separator() {
            MenuEntry e;
            e.separator = true;
            return e;
        }

        int id = 0;
        std::wstring text;
        bool enabled = true;
        bool checkable = false;
        bool checked = false;
        bool separator = false;
        std::vector<MenuEntry> subMenu;
    };
    struct Menu {
        std::vector<MenuEntry> entries;
        int x = 0; // global position
        int y = 0;
        void* parent = nullptr;
    };

    // One of the program's own dialogs or menus, built by the caller and run by the prompt.
    // The class name lets a test tell which one it is asked to fill.
    struct Dialog {
        void* widget = nullptr;
        std::string className;
        int x = 0; // global position, for menus
        int y = 0;
    };

    virtual ~UiPrompt();

    // The pressed button; Cancel when the user closed the box.
    virtual std::uint32_t message(const Message& request) = 0;
    // The chosen path, or several for Kind::OpenFiles; empty when cancelled.
    virtual std::vector<std::wstring> file(const File& request) = 0;
    virtual ColorAnswer color(const Color& request) = 0;
    virtual InputAnswer input(const Input& request) = 0;
    // The id of the chosen entry; 0 when nothing was chosen.
    virtual int menu(const Menu& request) = 0;
    // A dialog's result (0 is rejected); for a menu the chosen action as a handle, 0 for none.
    virtual std::intptr_t dialog(const Dialog& request) = 0;

    // The installed implementation, or the silent default. Callers keep the pointer only for
    // the request at hand.
    static std::shared_ptr<UiPrompt> Current();
    // Installs an implementation (null restores the default) and returns the one it replaces.
    static std::shared_ptr<UiPrompt> Install(std::shared_ptr<UiPrompt> prompt);

    // Shorthands through Current().
    static std::uint32_t Ask(const Message& request) { return Current()->message(request); }
    static std::wstring OpenFileName(const std::wstring& title, const std::wstring& folder,
                                     const std::wstring& filter, void* parent = nullptr);
    static std::wstring SaveFileName(const std::wstring& title, const std::wstring& folder,
                                     const std::wstring& filter, void* parent = nullptr);
    static std::wstring FolderName(const std::wstring& title, const std::wstring& folder,
                                   void* parent = nullptr);

    static const char* KindName(Kind kind);
};

} // namespace orv
