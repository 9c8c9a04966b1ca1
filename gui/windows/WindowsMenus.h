// The native popup menu of a menu model, and the system's file and folder choosers.
#pragma once
#include "gui/FileDialogs.h"
#include "gui/Menu.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gui {

class WindowsControl;

class WindowsPopupMenu : public PopupMenu {
public:
    explicit WindowsPopupMenu(WindowsControl* control) : control(control) {}
    ~WindowsPopupMenu() override;

    // [ui] only; otherwise nothing happens.
    void show(const Rect& rect) override;

    // The native menu of the model (the caller destroys it); command id i + 1 stands for entry i
    // of the table, which it refills.
    HMENU buildMenu();
    std::size_t getTableSize() const { return table.size(); }
    // The item a command id chose, found again when the model changed since the menu was built
    // (null when it is gone).
    MenuItem* findChosenItem(UINT_PTR id) const;
    // Every "&" doubled, in UTF-16.
    static std::wstring makeLabel(const std::string& text);

    // Runs the menu and returns the chosen id; a test may replace it.
    std::function<UINT_PTR(HMENU menu, const Rect& rect)> track;

private:
    struct Entry {
        MenuItem* item;
        std::vector<int> path; // positions from this menu down to the item
        std::string text;
    };

    HMENU buildMenu(const Menu& menu, std::vector<int>& path);
    UINT_PTR trackMenu(HMENU menu, const Rect& rect);

    WindowsControl* control;
    std::vector<Entry> table;
    std::deque<std::wstring> labels; // alive while the menu is shown
    std::uint64_t destroyedAtBuild = 0;
    // Cleared by the destructor: a show whose menu object went meanwhile ends without it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

class WindowsOpenSaveDialog : public OpenSaveDialog {
public:
    WindowsOpenSaveDialog(WindowsControl* control, bool save);

    bool show() override;
    bool isSave() const { return save; }
    // "|" becomes NUL, and the list ends with two NULs.
    static std::wstring makeFilter(const std::string& filter);

    // GetSaveFileNameW or GetOpenFileNameW; a test may replace it.
    std::function<BOOL(OPENFILENAMEW& dialog)> runDialog;

private:
    WindowsControl* control;
    bool save;
};

class WindowsSelectFolderDialog : public SelectFolderDialog {
public:
    explicit WindowsSelectFolderDialog(WindowsControl* control);

    // On a thread whose apartment OLE cannot join (a multithreaded host thread) the chooser
    // runs on a helper thread of its own.
    bool show() override;

    // Shows the chooser and gives the chosen folder; a test may replace it.
    std::function<bool(BROWSEINFOW& info, std::wstring& chosen)> browse;

private:
    static int CALLBACK browseCallback(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);
    bool browseInApartment(BROWSEINFOW& info, std::wstring& chosen);

    WindowsControl* control;
};

} // namespace gui
