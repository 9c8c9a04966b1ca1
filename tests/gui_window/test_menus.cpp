// The native popup menu of a menu model, tracked for real, and the file and folder choosers.
#include "tests/gui_window/WindowFixture.h"

#include "gui/FileDialogs.h"
#include "gui/Menu.h"
#include "gui/Timer.h"
#include "gui/windows/WindowsMenus.h"

#include <objbase.h>

#include <atomic>
#include <thread>

using namespace guiwin;
using gui::MenuItem;
using gui::Rect;

namespace {

// Records the texts of the chosen items as copies, so the list can still be compared after a menu
// has been cleared or deleted.
struct Choices {
    std::vector<std::string> chosen;
    void onSelected(NotifyEvent::Argument a) { chosen.push_back(reinterpret_cast<MenuItem*>(a)->text.get()); }
};

// Returns the new item so that a test can change its state or, as an item is a menu too, pass it
// back in as the parent of a submenu.
MenuItem* addItem(gui::Menu& menu, Choices& choices, const char* text) {
    auto* item = menu.addItem(new MenuItem(text));
    item->selected.addListener(&choices, &Choices::onSelected);
    return item;
}

struct Openings {
    int count = 0;
    void on(NotifyEvent::Argument) { ++count; }
};

// Reads one entry by its position, not by its id. The text goes into the caller's buffer, which is
// overwritten by the next call that shares it.
MENUITEMINFOW readItem(HMENU menu, UINT position, wchar_t* buffer, UINT size) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE | MIIM_DATA;
    info.dwTypeData = buffer;
    info.cch = size;
    GetMenuItemInfoW(menu, position, TRUE, &info);
    return info;
}

// Waits for the menu to show, then sends the keys to it (or ends it).
std::thread driveMenu(std::vector<WPARAM> keys, bool end = false, DWORD delayMs = 0, RECT* where = nullptr) {
    // The keys are copied into the thread, whereas the rectangle is written through the caller's
    // pointer and may be read only after the join.
    return std::thread([keys, end, delayMs, where] {
        HWND popup = nullptr;
        for (int i = 0; i < 400 && !popup; ++i) {
            Sleep(5);
            popup = FindWindowW(L"#32768", nullptr);
            // The menu's window can exist before it is shown; forgetting a hidden one keeps the
            // search going, up to 400 rounds of 5 ms.
            if (popup && !IsWindowVisible(popup)) popup = nullptr;
        }
        // The extra delay lets a timer of the test fire inside the open menu before the first key
        // arrives.
        Sleep(30 + delayMs);
        // Taken before any key is posted, as the popup and its position are gone once an item is
        // chosen.
        if (where && popup) GetWindowRect(popup, where);
        if (end) {
            EndMenu();
            return;
        }
        for (WPARAM k : keys) {
            // Posting puts the key in the queue of the thread that runs the menu, where the menu's
            // own loop picks it up.
            PostMessageW(popup, WM_KEYDOWN, k, 0);
            Sleep(30);
        }
    });
}

class MenuTest : public WindowTest {
protected:
    std::unique_ptr<gui::WindowsPopupMenu> makeMenu() {
        return std::unique_ptr<gui::WindowsPopupMenu>(static_cast<gui::WindowsPopupMenu*>(ui->createPopupMenu()));
    }
    Choices choices;
};

} // namespace

TEST_F(MenuTest, NativeMenuOfTheModel) {
    auto menu = makeMenu();
    // The hidden item comes first on purpose: if it took a place or a number, each check of a
    // position or id below would be off by one.
    addItem(*menu, choices, "Hidden")->visible = false;
    addItem(*menu, choices, "Load && Save & more");
    menu->addSeparator();
    MenuItem* off = addItem(*menu, choices, "Locked");
    off->enabled = false;
    off->checked = true;
    MenuItem* sub = addItem(*menu, choices, "Presets");
    addItem(*sub, choices, "Flat");
    addItem(*sub, choices, "Warm");

    // The handle belongs to the test, which destroys it at the end; DestroyMenu takes the submenu
    // with it.
    HMENU native = menu->buildMenu();
    ASSERT_EQ(GetMenuItemCount(native), 4); // the invisible one is left out
    wchar_t text[64];
    MENUITEMINFOW first = readItem(native, 0, text, 64);
    // A single ampersand in a menu text marks the access key, so each one of the model is doubled
    // to show as itself: "&&" becomes four and "&" becomes two.
    EXPECT_STREQ(text, L"Load &&&& Save && more");
    EXPECT_EQ(first.wID, 1u);
    EXPECT_EQ(readItem(native, 1, text, 64).fType & MFT_SEPARATOR, static_cast<UINT>(MFT_SEPARATOR));
    MENUITEMINFOW locked = readItem(native, 2, text, 64);
    EXPECT_EQ(locked.fState & (MFS_CHECKED | MFS_GRAYED | MFS_DISABLED),
              static_cast<UINT>(MFS_CHECKED | MFS_GRAYED | MFS_DISABLED));
    MENUITEMINFOW presets = readItem(native, 3, text, 64);
    ASSERT_NE(presets.hSubMenu, nullptr);
    EXPECT_EQ(GetMenuItemCount(presets.hSubMenu), 2);
    // The six visible entries, with the separator and the submenu's parent among them, share the
    // numbers 1 to 6: "Load" is the first and "Warm" the last. This is why the table size below is
    // 6.
    EXPECT_EQ(readItem(presets.hSubMenu, 1, text, 64).wID, 6u);
    EXPECT_STREQ(text, L"Warm");
    EXPECT_EQ(menu->getTableSize(), 6u);
    EXPECT_EQ(menu->findChosenItem(1)->text.get(), "Load && Save & more");
    EXPECT_EQ(menu->findChosenItem(6)->text.get(), "Warm");
    // Valid numbers run from 1 to 6, so 0 and 7 are the nearest values outside and must find
    // nothing.
    EXPECT_EQ(menu->findChosenItem(0), nullptr);
    EXPECT_EQ(menu->findChosenItem(7), nullptr);
    DestroyMenu(native);
}

TEST_F(MenuTest, TrackedMenuFiresTheChosenItem) {
    auto menu = makeMenu();
    addItem(*menu, choices, "Hidden")->visible = false;
    addItem(*menu, choices, "First");
    addItem(*menu, choices, "Second");
    Openings opening;
    menu->opening.addListener(&opening, &Openings::on);
    RECT where{};
    // The first Down reaches "First" and the second "Second", because the hidden item is no stop
    // on the way. The thread starts before show, which blocks until the menu ends.
    std::thread helper = driveMenu({VK_DOWN, VK_DOWN, VK_RETURN}, false, 0, &where);
    menu->show(Rect(10, 10, 50, 30));
    helper.join();
    RECT wr;
    GetWindowRect(control->getWindow(), &wr);
    // The rectangle is relative to the control, so its left edge 10 and bottom edge 30 are added
    // to the window's corner on the screen.
    EXPECT_EQ(where.left, wr.left + 10); // below the rectangle
    EXPECT_EQ(where.top, wr.top + 30);
    EXPECT_EQ(opening.count, 1);
    EXPECT_EQ(choices.chosen, std::vector<std::string>{"Second"});
    // The counter is declared after the menu and so destroyed before it; removing the listener
    // keeps the menu from holding a dead address.
    menu->opening.removeListener(&opening, &Openings::on);
}

TEST_F(MenuTest, EndMenuSelectsNothing) {
    auto menu = makeMenu();
    addItem(*menu, choices, "First");
    std::thread helper = driveMenu({}, true);
    menu->show(Rect(10, 10, 50, 30));
    helper.join();
    EXPECT_TRUE(choices.chosen.empty());
}

TEST_F(MenuTest, ModelRebuiltWhileTrackingDoesNotDangle) {
    auto menu = makeMenu();
    addItem(*menu, choices, "First");
    addItem(*menu, choices, "Second");
    // A timer of the window rebuilds the model while the menu is open (its tick runs inside the
    // menu's modal loop), the way a notice of the model can.
    std::unique_ptr<gui::Timer> timer(ui->createTimer());
    struct Rebuild {
        gui::Menu* menu;
        Choices* choices;
        gui::Timer* timer;
        int rebuilds = 0;
        void onTick(NotifyEvent::Argument) {
            // Stopping first limits the rebuild to one, whatever the time the menu stays open.
            timer->running = false;
            ++rebuilds;
            // Drops the items that the open native menu was built from, while its entries and
            // their numbers stay on the screen.
            menu->clear();
            addItem(*menu, *choices, "Other");
            addItem(*menu, *choices, "Second");
        }
    } rebuild{menu.get(), &choices, timer.get()};
    timer->interval = 20;
    timer->tick.addListener(&rebuild, &Rebuild::onTick);
    timer->running = true;
    // The keys come at least 180 ms after the popup is found, well past the timer's 20 ms. The
    // choice is then entry 1 of the old menu, which must not be taken for "Other", now first in
    // the model.
    std::thread helper = driveMenu({VK_DOWN, VK_RETURN}, false, 150); // chooses "First"
    menu->show(Rect(10, 10, 50, 30));
    helper.join();
    EXPECT_EQ(rebuild.rebuilds, 1);
    EXPECT_TRUE(choices.chosen.empty()); // "First" is gone; nothing freed is touched
}

TEST_F(MenuTest, MenuDeletedWhileTrackingEndsTheShow) {
    // Released from its owner because the tick deletes the menu; a unique_ptr would delete it a
    // second time.
    auto* menu = makeMenu().release();
    addItem(*menu, choices, "First");
    std::unique_ptr<gui::Timer> timer(ui->createTimer());
    struct Remove {
        gui::WindowsPopupMenu* menu;
        gui::Timer* timer;
        void onTick(NotifyEvent::Argument) {
            // The timer is stopped before the delete, so no later tick can delete the same menu
            // again.
            timer->running = false;
            delete menu;
        }
    } remove{menu, timer.get()};
    timer->interval = 20;
    timer->tick.addListener(&remove, &Remove::onTick);
    timer->running = true;
    // The menu is deleted long before these keys are due, so show must come back without them and
    // without reporting a choice.
    std::thread helper = driveMenu({VK_DOWN, VK_RETURN}, false, 150);
    menu->show(Rect(10, 10, 50, 30));
    helper.join();
    EXPECT_TRUE(choices.chosen.empty());
}

TEST_F(MenuTest, MenuShownOffTheUiThreadDoesNothing) {
    auto menu = makeMenu();
    addItem(*menu, choices, "First");
    Openings opening;
    menu->opening.addListener(&opening, &Openings::on);
    std::thread([&] { menu->show(Rect(0, 0, 10, 10)); }).join();
    // Not even the opening notice is sent, so listeners never run on the wrong thread.
    EXPECT_EQ(opening.count, 0);
    menu->opening.removeListener(&opening, &Openings::on);
}

TEST_F(WindowTest, OpenAndSaveDialogStructures) {
    std::unique_ptr<gui::OpenSaveDialog> open(ui->createOpenDialog());
    std::unique_ptr<gui::OpenSaveDialog> save(ui->createSaveDialog());
    for (auto* d : {open.get(), save.get()}) {
        d->filter = "Veltrane Presets (*.vtp)|*.vtp|All Files (*.*)|*.*";
        d->defaultExtension = "vtp";
        d->initialFolder = "C:\\Presets";
    }
    struct Seen {
        DWORD size = 0, flags = 0, maxFile = 0;
        HWND owner = nullptr;
        std::wstring filter, folder, extension;
        bool save = false;
    };
    auto capture = [](Seen& seen, gui::WindowsOpenSaveDialog* d, BOOL answer, const wchar_t* file) {
        d->runDialog = [&seen, d, answer, file](OPENFILENAMEW& ofn) {
            seen.size = ofn.lStructSize;
            seen.flags = ofn.Flags;
            seen.maxFile = ofn.nMaxFile;
            seen.owner = ofn.hwndOwner;
            const wchar_t* f = ofn.lpstrFilter;
            // The filter is a list of null-terminated strings closed by an empty one. Each step
            // skips a string and its null, and the bars written in between make the list
            // comparable as plain text.
            while (*f) {
                const std::wstring part(f);
                seen.filter += part + L"|";
                f += part.size() + 1;
            }
            seen.folder = ofn.lpstrInitialDir;
            seen.extension = ofn.lpstrDefExt;
            seen.save = d->isSave();
            if (answer) wcscpy(ofn.lpstrFile, file);
            return answer;
        };
    };
    Seen seenOpen, seenSave;
    capture(seenOpen, static_cast<gui::WindowsOpenSaveDialog*>(open.get()), TRUE, L"C:\\Presets\\Warm \u00e9.vtp");
    capture(seenSave, static_cast<gui::WindowsOpenSaveDialog*>(save.get()), FALSE, L"");
    EXPECT_TRUE(open->show());
    // The dialog works in UTF-16 and the path in UTF-8: the single unit 00e9 becomes the two bytes
    // c3 a9.
    EXPECT_EQ(open->path.get(), "C:\\Presets\\Warm \xc3\xa9.vtp");
    save->path = "kept";
    EXPECT_FALSE(save->show());
    EXPECT_EQ(save->path.get(), "kept"); // a cancel leaves it
    for (const Seen* s : {&seenOpen, &seenSave}) {
        // This is the size of the structure in a 64-bit build.
        EXPECT_EQ(s->size, 152u);
        EXPECT_EQ(s->flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
        EXPECT_EQ(s->maxFile, 260u);
        EXPECT_EQ(s->owner, control->getWindow());
        EXPECT_EQ(s->filter, L"Veltrane Presets (*.vtp)|*.vtp|All Files (*.*)|*.*|");
        EXPECT_EQ(s->folder, L"C:\\Presets");
        EXPECT_EQ(s->extension, L"vtp");
    }
    EXPECT_FALSE(seenOpen.save);
    EXPECT_TRUE(seenSave.save);
    const std::wstring filter = gui::WindowsOpenSaveDialog::makeFilter("A|*.a");
    // The length is given because the text contains nulls: "A", null, "*.a", null and the closing
    // null make 1 + 1 + 3 + 1 + 1 = 7.
    EXPECT_EQ(filter, std::wstring(L"A\0*.a\0\0", 7));
}

TEST_F(WindowTest, FolderDialogOnAMultithreadedHostThreadRunsInAnApartmentOfItsOwn) {
    std::unique_ptr<gui::SelectFolderDialog> dialog(ui->createSelectFolderDialog());
    auto* d = static_cast<gui::WindowsSelectFolderDialog*>(dialog.get());
    dialog->path = "C:\\Presets\\";
    dialog->title = "Select a folder to store your presets";
    struct Seen {
        std::wstring title, initial;
        UINT flags = 0;
        DWORD thread = 0;
        HRESULT apartment = E_FAIL;
        int calls = 0;
    } seen;
    // Replaces the system's folder chooser and notes on which thread, and in which kind of
    // apartment, it was called.
    d->browse = [&seen](BROWSEINFOW& info, std::wstring& chosen) {
        ++seen.calls;
        seen.title = info.lpszTitle;
        seen.initial = reinterpret_cast<const wchar_t*>(info.lParam);
        seen.flags = info.ulFlags;
        seen.thread = GetCurrentThreadId();
        // OLE is initialised single-threaded here: a second single-threaded join succeeds.
        seen.apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Each successful join has to be balanced by a leave. In a multithreaded apartment the
        // join fails and there is nothing to undo.
        if (SUCCEEDED(seen.apartment)) CoUninitialize();
        chosen = L"C:\\Presets\\Mine";
        return true;
    };
    // The interface's own thread first.
    EXPECT_TRUE(dialog->show());
    EXPECT_EQ(seen.thread, GetCurrentThreadId());
    // The chosen folder comes without a closing backslash and the path gets one; on the way in,
    // the initial folder below has lost its own. The title likewise gains a colon.
    EXPECT_EQ(dialog->path.get(), "C:\\Presets\\Mine\\");
    EXPECT_EQ(seen.title, L"Select a folder to store your presets:");
    EXPECT_EQ(seen.initial, L"C:\\Presets");
    EXPECT_EQ(seen.flags, 0x41u);

    // A multithreaded host thread: OleInitialize refuses it, the chooser still shows.
    dialog->path = "C:\\Presets\\";
    bool shown = false;
    DWORD hostThread = 0;
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        hostThread = GetCurrentThreadId();
        shown = dialog->show();
        CoUninitialize();
    }).join();
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen.calls, 2);
    // The chooser ran on a thread other than the one that called show, and the successful join
    // shows that thread to be single-threaded, while show still waited for the result.
    EXPECT_NE(seen.thread, hostThread);
    EXPECT_TRUE(SUCCEEDED(seen.apartment));
    EXPECT_EQ(dialog->path.get(), "C:\\Presets\\Mine\\");
}
