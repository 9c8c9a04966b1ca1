/*
 * Shows the toolkit's menus and file and folder choosers through the system's own, each call
 * blocking until the user is done. A menu is copied into a native one with a table that leads from
 * command ids back to items, then tracked, and the chosen item is run last. The two dialogs hold a
 * ModalScope while they are open, whereas the menu just releases the GUI lock. Each of the three
 * can have its system call replaced by a function object, which is tried first.
 */
#include "gui/windows/WindowsMenus.h"

#include "foundation/Paths.h"
#include "foundation/TextEncoding.h"
#include "gui/UserInterface.h"
#include "gui/windows/ModalScope.h"
#include "gui/windows/WindowsControl.h"

#include <commdlg.h>
#include <ole2.h>

#include <atomic>
#include <thread>

namespace gui {

// ---- popup menu

std::wstring WindowsPopupMenu::makeLabel(const std::string& text) {
    // A single & in a menu label underlines the next letter, so "Cut & Paste" is passed as "Cut &&
    // Paste". Working on bytes is sound because UTF-8 does not use the byte of & inside longer
    // characters.
    std::string doubled;
    for (char c : text) {
        doubled += c;
        if (c == '&') doubled += '&';
    }
    return utf8ToUtf16(doubled);
}

HMENU WindowsPopupMenu::buildMenu() {
    table.clear();
    labels.clear();
    // findChosenItem compares this count with the later one to learn whether an item pointer in
    // the table may have gone stale.
    destroyedAtBuild = Menu::getDestroyedItemCount();
    std::vector<int> path;
    return buildMenu(*this, path);
}

HMENU WindowsPopupMenu::buildMenu(const Menu& menu, std::vector<int>& path) {
    HMENU native = CreatePopupMenu();
    UINT position = 0;
    for (int i = 0; i < menu.getItemCount(); ++i) {
        MenuItem* item = menu.getItem(i);
        // Hidden items take no native position, but i still counts them, so the stored paths are
        // indexes into the model.
        if (!item || !item->visible) continue;
        path.push_back(i);
        table.push_back({item, path, item->text.get()});
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
        if (item->isSeparator()) {
            info.fType = MFT_SEPARATOR;
        } else {
            info.fType = MFT_STRING;
            labels.push_back(makeLabel(item->text));
            // InsertMenuItemW reads this pointer after a submenu has added labels of its own, so
            // it relies on labels keeping its strings in place as it grows.
            info.dwTypeData = labels.back().data();
            info.cch = static_cast<UINT>(labels.back().size());
        }
        if (item->checked) info.fState |= MFS_CHECKED;
        if (!item->enabled) info.fState |= MFS_GRAYED | MFS_DISABLED;
        // The id is the table index plus one, read before a submenu adds its entries. A first item
        // with two children, followed by a second item, gives ids 1, 2, 3 and 4 with paths {0},
        // {0,0}, {0,1} and {1}.
        info.wID = static_cast<UINT>(table.size());
        info.dwItemData = table.size();
        if (item->getItemCount() > 0) info.hSubMenu = buildMenu(*item, path);
        InsertMenuItemW(native, position++, TRUE, &info);
        path.pop_back();
    }
    return native;
}

UINT_PTR WindowsPopupMenu::trackMenu(HMENU menu, const Rect& rect) {
    HWND window = control->getWindow();
    // Tracking runs a message loop until the menu closes, so the GUI lock is given up for that
    // time.
    RootControl::GuiLockReleaser releaser(*control);
    RECT wr{};
    GetWindowRect(window, &wr);
    // The menu opens at the lower left corner of rect, moved to screen coordinates. TPM_RETURNCMD
    // makes the call return the chosen id, or 0 when the menu is dismissed.
    return static_cast<UINT_PTR>(TrackPopupMenuEx(menu, TPM_NONOTIFY | TPM_RETURNCMD, wr.left + rect.left,
                                                  wr.top + rect.bottom, window, nullptr));
}

MenuItem* WindowsPopupMenu::findChosenItem(UINT_PTR id) const {
    if (id < 1 || id > table.size()) return nullptr;
    const Entry& entry = table[id - 1];
    if (Menu::getDestroyedItemCount() == destroyedAtBuild) return entry.item;
    // Items went while the menu was shown (a notice rebuilt the model): the table may dangle,
    // so the item is looked up again where it was, and taken only when it is still the same.
    const Menu* menu = this;
    MenuItem* item = nullptr;
    for (int position : entry.path) {
        item = menu->getItem(position);
        if (!item) return nullptr;
        menu = item;
    }
    return item && item->text.get() == entry.text && item->visible && item->enabled ? item : nullptr;
}

// A running show holds its own share of this flag and can read it after the menu object has gone.
WindowsPopupMenu::~WindowsPopupMenu() { *alive = false; }

void WindowsPopupMenu::show(const Rect& rect) {
    if (!control || !control->getUserInterface().isUiThread()) return;
    // Listeners run before the native menu is built, so changes they make to the items are still
    // picked up.
    opening.notify(reinterpret_cast<NotifyEvent::Argument>(this));
    UpdateWindow(control->getWindow());
    HMENU menu = buildMenu();
    const std::shared_ptr<bool> living = alive;
    const UINT_PTR id = track ? track(menu, rect) : trackMenu(menu, rect);
    // The native menu and its submenus belong to this call and are freed even if the object died
    // during tracking; after the next line members may be used again.
    DestroyMenu(menu);
    if (!*living) return;
    labels.clear();
    MenuItem* chosen = findChosenItem(id);
    table.clear();
    // The handler runs last, with no member touched after it, since it may destroy this menu.
    if (chosen) chosen->onSelected();
}

// ---- open and save

WindowsOpenSaveDialog::WindowsOpenSaveDialog(WindowsControl* control, bool save) : control(control), save(save) {}

// The dialog wants name and pattern pairs split by nulls and closed by an empty string:
// "Text|*.txt" becomes "Text", null, "*.txt" and two nulls.
std::wstring WindowsOpenSaveDialog::makeFilter(const std::string& filter) {
    std::wstring wide = utf8ToUtf16(filter);
    for (wchar_t& c : wide)
        if (c == L'|') c = 0;
    wide.push_back(0);
    wide.push_back(0);
    return wide;
}

bool WindowsOpenSaveDialog::show() {
    HWND window = control->getWindow();
    ModalScope modal(*control, GetAncestor(window, GA_ROOT));
    wchar_t file[260] = {};
    const std::wstring wideFilter = makeFilter(filter);
    const std::wstring folder = utf8ToUtf16(initialFolder.get());
    const std::wstring extension = utf8ToUtf16(defaultExtension.get());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = window;
    ofn.lpstrFilter = wideFilter.c_str();
    ofn.nFilterIndex = 0;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 260;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    BOOL ok;
    if (runDialog)
        ok = runDialog(ofn);
    else
        ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // Cancelling or failing leaves path as it was.
    if (!ok) return false;
    file[259] = 0;
    path = utf16ToUtf8(file);
    return true;
}

// ---- folder

WindowsSelectFolderDialog::WindowsSelectFolderDialog(WindowsControl* control) : control(control) {}

int CALLBACK WindowsSelectFolderDialog::browseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
    // The data is lParam from show, a pointer to the initial folder's text, which lives there
    // until the dialog returns.
    if (message == BFFM_INITIALIZED) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

bool WindowsSelectFolderDialog::browseInApartment(BROWSEINFOW& info, std::wstring& chosen) {
    if (browse) return browse(info, chosen);
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    if (!list) return false;
    wchar_t buffer[260] = {};
    const bool ok = SHGetPathFromIDListW(list, buffer) != FALSE;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
        // The shell allocated the item list, so it is freed with the shell's allocator, whether or
        // not it named a real path.
        allocator->Free(list);
        allocator->Release();
    }
    if (ok) chosen = buffer;
    return ok;
}

bool WindowsSelectFolderDialog::show() {
    HWND window = control->getWindow();
    ModalScope modal(*control, GetAncestor(window, GA_ROOT));
    // The chooser gets the folder without its trailing backslash; the result has one put back
    // before it is stored.
    const std::wstring initial = utf8ToUtf16(removeTrailingBackslash(path.get()));
    const std::wstring wideTitle = utf8ToUtf16(makeFolderDialogTitle(title));
    wchar_t displayName[260] = {};
    BROWSEINFOW info{};
    info.hwndOwner = window;
    info.pszDisplayName = displayName;
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = &WindowsSelectFolderDialog::browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(initial.c_str());

    std::wstring chosen;
    bool ok = false;
    const HRESULT hr = OleInitialize(nullptr);
    // Success includes the case where OLE was already initialised on this thread, which also has
    // to be balanced by OleUninitialize.
    if (SUCCEEDED(hr)) {
        ok = browseInApartment(info, chosen);
        OleUninitialize();
    } else if (hr == RPC_E_CHANGED_MODE) {
        // The thread is in the multithreaded apartment: the chooser gets a thread of its own,
        // and this one keeps handling its messages until it ends.
        std::atomic<bool> done{false};
        std::thread helper([&] {
            if (SUCCEEDED(OleInitialize(nullptr))) {
                ok = browseInApartment(info, chosen);
                OleUninitialize();
            }
            // Set even when OLE could not start on the helper, as the loop below would otherwise
            // not end.
            done = true;
        });
        while (!done) {
            // The 10 ms limit lets the loop notice the end of the helper even when no message
            // arrives.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // The helper writes ok and chosen by reference, so it is joined before they are read and
        // go out of scope.
        helper.join();
    }
    if (ok) path = addTrailingBackslash(utf16ToUtf8(chosen));
    return ok;
}

} // namespace gui
