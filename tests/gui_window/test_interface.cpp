// Timers, texts, the edit box and message boxes of the Windows interface.
#include "tests/gui_window/WindowFixture.h"

#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/windows/WindowsText.h"
#include "gui/windows/WindowsTextEditor.h"
#include "gui/windows/WindowsTimer.h"

#include <thread>

using namespace guiwin;
using gui::Color;
using gui::Rect;

namespace {

struct TickCounter {
    int ticks = 0;
    void onTick(NotifyEvent::Argument) { ++ticks; }
};

// The listener keeps the address of the counter, so the counter has to outlive the timer. The
// tests declare it first, which makes it the last to be destroyed.
std::unique_ptr<gui::Timer> makeTimer(gui::UserInterface& ui, TickCounter& counter, int interval) {
    std::unique_ptr<gui::Timer> timer(ui.createTimer());
    timer->interval = interval;
    timer->tick.addListener(&counter, &TickCounter::onTick);
    return timer;
}

} // namespace

TEST_F(WindowTest, TimersTickAtTheirIntervalAndZeroNeverTicks) {
    TickCounter fast, never;
    auto a = makeTimer(*ui, fast, 20);
    auto b = makeTimer(*ui, never, 0);
    a->running = true;
    b->running = true;
    pump(300);
    a->running = false;
    // The count is taken after the stop; the 80 ms pumped below would hold four more intervals of
    // 20 ms if the timer still ran.
    const int ticks = fast.ticks;
    EXPECT_GE(ticks, 3);  // about 15; a loaded machine delays some
    EXPECT_LE(ticks, 16); // never faster than the interval
    EXPECT_EQ(never.ticks, 0);
    pump(80);
    EXPECT_EQ(fast.ticks, ticks); // stopped
}

TEST_F(WindowTest, TimerIdsStartAtTwo) {
    TickCounter c;
    // The long interval is of no account here: the ids are read without pumping, so they are given
    // as soon as running is set.
    auto a = makeTimer(*ui, c, 1000);
    auto b = makeTimer(*ui, c, 1000);
    a->running = true;
    b->running = true;
    EXPECT_EQ(static_cast<gui::WindowsTimer*>(a.get())->id, 2u);
    EXPECT_EQ(static_cast<gui::WindowsTimer*>(b.get())->id, 3u);
}

TEST_F(WindowTest, TimerChangedOnAnotherThreadIsAppliedOnTheUiThread) {
    TickCounter c;
    auto a = makeTimer(*ui, c, 10);
    std::thread([&] { a->running = true; }).join();
    // The other thread has finished, but no message has been dispatched since, so the change is
    // still waiting. The pump below lets the window's thread apply it.
    EXPECT_FALSE(static_cast<gui::WindowsTimer*>(a.get())->added);
    pump(150);
    EXPECT_TRUE(static_cast<gui::WindowsTimer*>(a.get())->added);
    EXPECT_GT(c.ticks, 0);
}

// A timer stopped while the other window is current is killed where it was set.
TEST_F(WindowTest, TimerStoppedAcrossAFullScreenSwitchStops) {
    TickCounter inChild, inPopup;
    auto a = makeTimer(*ui, inChild, 10);
    auto b = makeTimer(*ui, inPopup, 10);
    a->running = true; // on the child window
    // The switch makes the popup the current window while the first timer is still set on the
    // child. Stopping it now has to reach the child, or its count would go on rising in the next
    // pump.
    control->fullScreen = true;
    b->running = true; // on the popup
    pump(60);
    a->running = false;
    const int childTicks = inChild.ticks;
    pump(60);
    EXPECT_EQ(inChild.ticks, childTicks);

    control->fullScreen = false; // b moves back to the child window with the switch
    const int popupTicks = inPopup.ticks;
    pump(80);
    EXPECT_GT(inPopup.ticks, popupTicks);
    b->running = false;
    const int after = inPopup.ticks;
    pump(60);
    EXPECT_EQ(inPopup.ticks, after);
}

TEST_F(WindowTest, TimersLoseTheirWindowWithTheControl) {
    TickCounter c;
    std::unique_ptr<gui::Timer> a(ui->createTimer());
    a->interval = 10;
    a->running = true;
    auto* t = static_cast<gui::WindowsTimer*>(a.get());
    delete control; // the window goes first
    // Cleared so that the fixture holds no pointer to the deleted control; TearDown goes through
    // ui and host only.
    control = nullptr;
    EXPECT_EQ(t->window, nullptr);
    EXPECT_FALSE(t->added);
    // Off and on again makes a real change of the property, which would set the timer if it still
    // had a window.
    a->running = false;
    a->running = true; // does nothing
    EXPECT_FALSE(t->added);
}

TEST(WindowsText, FontOfTheProperties) {
    gui::WindowsText text;
    LOGFONTW lf = text.makeLogFont();
    // A negative height asks for the character height without the internal leading: 8 * 96 / 72 =
    // 10.67, rounded to 11. The 12 points below give exactly 16.
    EXPECT_EQ(lf.lfHeight, -11); // 8 points at 96 dpi
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
    text.bold = true;
    text.size = 12;
    text.fontName = std::string(40, 'x'); // cut to the face name field
    lf = text.makeLogFont();
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    // The face name field has 32 characters including the terminating null, so 31 of the 40
    // remain.
    EXPECT_EQ(std::wstring(lf.lfFaceName), std::wstring(31, L'x'));
    EXPECT_EQ(text.getDrawFlags(), static_cast<UINT>(DT_NOPREFIX));
    text.layoutMode = 1;
    // The ellipsis needs both layoutMode 1 and a maxWidth above zero; setting the width below is
    // what turns the flag on.
    EXPECT_EQ(text.getDrawFlags(), static_cast<UINT>(DT_NOPREFIX)); // no width, no ellipsis
    text.maxWidth = 50;
    EXPECT_EQ(text.getDrawFlags(), static_cast<UINT>(DT_NOPREFIX | DT_END_ELLIPSIS));
    text.layoutMode = 2;
    EXPECT_EQ(text.getDrawFlags(), static_cast<UINT>(DT_NOPREFIX | DT_WORDBREAK));
}

TEST(WindowsText, MeasuredSizeIsTheRenderedSize) {
    gui::WindowsText text;
    text.text = "Frequency 1000 Hz";
    text.colour = Color(255, 0, 0, 255);
    // Both sizes are asked for before the bitmap, so the comparison below shows that measuring and
    // drawing agree, not that one was copied from an earlier drawing.
    const int width = text.getWidth(), height = text.getHeight();
    // Tahoma 8 (11 pixels): a line of about 13 pixels, some 6 pixels a character.
    EXPECT_GE(height, 11);
    EXPECT_LE(height, 16);
    EXPECT_GT(width, 60);
    EXPECT_LT(width, 140);
    gui::Bitmap* bitmap = text.getBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getWidth(), width);
    EXPECT_EQ(bitmap->getHeight(), height);
    // Ink in the text colour with the coverage as alpha, nothing but red.
    int ink = 0, leftmost = width, rightmost = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels without coverage are skipped, so the colour limits and the left and right
            // edges are judged on inked pixels alone.
            const Color c = bitmap->getPixel({x, y});
            if (c.a == 0) continue;
            ++ink;
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
            EXPECT_GE(c.r, 200);
            EXPECT_LE(c.g, 30);
        }
    EXPECT_GT(ink, 50);
    EXPECT_LE(leftmost, 2);
    EXPECT_GE(rightmost, width - 3); // the measure is as wide as the drawing

    // A longer text is wider; an ellipsis keeps it within maxWidth.
    text.text = "Frequency 1000 Hz and more";
    EXPECT_GT(text.getWidth(), width);
    text.maxWidth = 60;
    text.layoutMode = 1;
    // The longer text measured wider than the first one just above, so a result within 60 can only
    // come from the truncation.
    EXPECT_LE(text.getWidth(), 60);
    EXPECT_EQ(text.getBitmap()->getWidth(), text.getWidth());
    // maxWidth 0 never truncates.
    text.maxWidth = 0;
    EXPECT_GT(text.getWidth(), width);
}

TEST(WindowsText, BoldIsWiderAndEmptyTextHasNoWidth) {
    gui::WindowsText text;
    text.text = "Output";
    const int normal = text.getWidth();
    text.bold = true;
    EXPECT_GT(text.getWidth(), normal);
    text.text = "";
    EXPECT_EQ(text.getWidth(), 0);
    // Callers get a bitmap even for a text of zero width, so they need no special case for null.
    EXPECT_NE(text.getBitmap(), nullptr);
}

namespace {

// Counts the editor's notices and can act from inside them: refuse one text, or delete the editor
// while it is still reporting that it closed.
struct EditorLog {
    int closed = 0, changed = 0, tabs = 0;
    bool rejectOnce = false;
    bool deleteOnClose = false;
    gui::WindowsTextEditor* editor = nullptr;
    void onClosed(NotifyEvent::Argument) {
        ++closed;
        if (deleteOnClose) {
            // The delete happens within the editor's own notice, so the editor must not touch its
            // members after sending it. The null pointer tells the test that the handler ran.
            delete editor;
            editor = nullptr;
        }
    }
    void onChanged(NotifyEvent::Argument) {
        ++changed;
        if (rejectOnce) {
            // Cleared at once, so the first commit is refused and a second one with the same text
            // goes through.
            rejectOnce = false;
            editor->accepted = false;
        }
    }
    void onTab(NotifyEvent::Argument) { ++tabs; }
};

class EditorTest : public WindowTest {
protected:
    // Listeners, rectangle and text are set before open, so the box starts with the text in place.
    // The caller owns the returned editor and deletes it, unless deleteOnClose has the handler do
    // so.
    gui::WindowsTextEditor* openEditor(const std::string& initial) {
        auto* editor = static_cast<gui::WindowsTextEditor*>(ui->createTextEditor());
        log.editor = editor;
        editor->closed.addListener(&log, &EditorLog::onClosed);
        editor->changed.addListener(&log, &EditorLog::onChanged);
        editor->tab.addListener(&log, &EditorLog::onTab);
        editor->rect = Rect(10, 10, 110, 30);
        editor->getTextObject().text = initial;
        editor->open();
        return editor;
    }
    // Replaces the whole content of the edit window in one call, without any key messages.
    void type(gui::WindowsTextEditor* editor, const wchar_t* text) { SetWindowTextW(editor->getEditWindow(), text); }
    void key(HWND edit, WPARAM vk) {
        // The key is posted, not sent, so it passes through the message loop like a typed one. The
        // wait of 120 ms covers two of the window's ticks.
        PostMessageW(edit, WM_KEYDOWN, vk, 0);
        pump(120); // posted work runs on the window's 50 ms tick
    }

    EditorLog log;
};

} // namespace

TEST_F(EditorTest, EnterCommitsAndClosesAfterTheKey) {
    auto* editor = openEditor("100");
    // The handle is kept because the editor gives up its window on closing; IsWindow below checks
    // the old one.
    HWND edit = editor->getEditWindow();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetParent(edit), control->getWindow());
    // The mask takes bits 8 to 15 out of the comparison; all other style bits must match exactly.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(edit, GWL_STYLE)) & 0xffff00ffu, 0x50000080u);
    // The start values differ from the expected 0 and 3, so a message that fills in nothing fails
    // the test.
    DWORD from = 1, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 3u); // all selected
    // Without this answer a host that runs a dialog message loop would take Enter, Escape and Tab
    // for itself before the edit box saw them.
    EXPECT_TRUE(SendMessageW(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
    type(editor, L"250 Hz");
    key(edit, VK_RETURN);
    EXPECT_EQ(log.changed, 1);
    EXPECT_EQ(log.closed, 1);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(editor->getTextObject().text.get(), "250 Hz");
    EXPECT_TRUE(editor->accepted.get());
    delete editor;
}

TEST_F(EditorTest, RejectedTextKeepsTheEditorOpenAndSelected) {
    auto* editor = openEditor("1");
    log.rejectOnce = true;
    type(editor, L"abc");
    key(editor->getEditWindow(), VK_RETURN);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(log.closed, 0);
    DWORD from = 1, to = 0;
    SendMessageW(editor->getEditWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    // All three characters of "abc" are selected again, so the next typing replaces the refused
    // text.
    EXPECT_EQ(to, 3u);
    key(editor->getEditWindow(), VK_RETURN); // accepted now
    EXPECT_EQ(log.changed, 2);
    EXPECT_EQ(log.closed, 1);
    delete editor;
}

TEST_F(EditorTest, EscapeCancelsAndAClosedHandlerMayDeleteTheEditor) {
    auto* editor = openEditor("5");
    log.deleteOnClose = true;
    HWND edit = editor->getEditWindow();
    type(editor, L"6");
    key(edit, VK_ESCAPE);
    EXPECT_EQ(log.closed, 1);
    // Escape closes without reporting a change, although the text in the box was no longer the
    // initial one.
    EXPECT_EQ(log.changed, 0);
    EXPECT_EQ(log.editor, nullptr); // deleted by the handler
    EXPECT_FALSE(IsWindow(edit));
}

TEST_F(EditorTest, EnterWithAClosedHandlerThatDeletesTheEditor) {
    openEditor("5");
    log.deleteOnClose = true;
    // The editor is reached through the log because the handler deletes it during this call; a
    // local pointer would be left dangling.
    key(log.editor->getEditWindow(), VK_RETURN);
    EXPECT_EQ(log.closed, 1);
    EXPECT_EQ(log.editor, nullptr);
}

TEST_F(EditorTest, TabAndShiftTabSetTheNavigation) {
    auto* editor = openEditor("x");
    key(editor->getEditWindow(), VK_TAB);
    EXPECT_EQ(log.tabs, 1);
    EXPECT_EQ(editor->navigation.get(), 0);
    EXPECT_EQ(log.closed, 1);

    // The same editor is opened a second time, so the counts below add up over both rounds.
    editor->open();
    // SetKeyboardState alters the key table of this thread, where the high bit of an entry means
    // the key is down. Reading the table first leaves the other keys as they were, and the entry
    // is cleared afterwards so that later tests don't see Shift held.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    key(editor->getEditWindow(), VK_TAB);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(log.tabs, 2);
    EXPECT_EQ(editor->navigation.get(), 1);
    EXPECT_EQ(log.closed, 2);
    delete editor;
}

TEST_F(EditorTest, CtrlASelectsAll) {
    auto* editor = openEditor("abcdef");
    HWND edit = editor->getEditWindow();
    // Starts from a partial selection, since opening already selects everything and the check
    // would otherwise pass without the key.
    SendMessageW(edit, EM_SETSEL, 2, 3);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    // Sent straight to the window, the key skips TranslateMessage and no WM_CHAR follows, so the
    // selection must come from the key-down itself.
    SendMessageW(edit, WM_KEYDOWN, 'A', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    DWORD from = 1, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 6u);
    EXPECT_TRUE(editor->isOpen());
    delete editor;
}

TEST_F(EditorTest, MultiLineEnterDoesNotCommit) {
    auto* editor = static_cast<gui::WindowsTextEditor*>(ui->createTextEditor());
    // Mode 2 is the word-wrapping layout of the text object; set before open, it makes the box a
    // multi-line one, where Enter belongs to the text.
    editor->getTextObject().layoutMode = 2;
    editor->changed.addListener(&log, &EditorLog::onChanged);
    editor->open();
    type(editor, L"new");
    key(editor->getEditWindow(), VK_RETURN);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(log.changed, 0);
    delete editor; // closes the open box
}

TEST_F(EditorTest, AClickOutsideCommitsAndCloses) {
    auto* editor = openEditor("a");
    type(editor, L"b");
    HWND w = control->getWindow();
    // The editor covers 10 to 110 across and 10 to 30 down, so (150, 80) lies outside it but
    // inside the 200 by 100 control. The messages are sent, so the commit is complete when the
    // calls return.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 80));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(150, 80));
    EXPECT_EQ(log.changed, 1);
    EXPECT_EQ(log.closed, 1);
    EXPECT_FALSE(editor->isOpen());
    pump(); // the catcher goes later
    delete editor;
}

TEST(MessageBoxLayout, StyleAndTitleOfTheButtons) {
    const gui::MessageBoxLayout info = gui::getMessageBoxLayout(1);
    EXPECT_EQ(info.style, static_cast<UINT>(MB_OK));
    EXPECT_STREQ(info.title, L"Information");
    const gui::MessageBoxLayout confirm = gui::getMessageBoxLayout(3);
    EXPECT_EQ(confirm.style, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_STREQ(confirm.title, L"Confirmation");
}

namespace {

// Answers the next message box with the given title by its button; notes whether the other
// top-level window was disabled meanwhile.
std::thread answerMessageBox(const wchar_t* title, WPARAM button, HWND other, bool* otherDisabled) {
    // The pointers are copied into the thread, but *otherDisabled belongs to the caller and must
    // live until the thread is joined.
    return std::thread([=] {
        HWND box = nullptr;
        // Looks every 5 ms for at most 400 rounds, about two seconds, so a box that never shows
        // can't hang the helper. #32770 is the system's class for dialog windows.
        for (int i = 0; i < 400 && !box; ++i) {
            Sleep(5);
            box = FindWindowW(L"#32770", title);
        }
        Sleep(30);
        *otherDisabled = !IsWindowEnabled(other);
        // A command message with the button's id is what a click on that button sends, so the box
        // closes with that answer.
        PostMessageW(box, WM_COMMAND, button, 0);
    });
}

} // namespace

TEST_F(WindowTest, MessageBoxAnswersAndDisablesTheThreadsOtherWindows) {
    HostLog otherLog;
    HWND other = createHostWindow(&otherLog, 100, 100);
    // The result is true only for Cancel in the box with two buttons; OK gives false in both
    // layouts.
    struct Case {
        int buttons;
        const wchar_t* title;
        WPARAM button;
        bool result;
    } cases[] = {
        {1, L"Information", IDOK, false},
        {3, L"Confirmation", IDOK, false},
        {3, L"Confirmation", IDCANCEL, true},
    };
    for (const Case& c : cases) {
        bool otherDisabled = false;
        // showMessageBox doesn't return until the box is answered, so the helper has to be running
        // before the call.
        std::thread helper = answerMessageBox(c.title, c.button, other, &otherDisabled);
        EXPECT_EQ(ui->showMessageBox("Overwrite the preset?", c.buttons), c.result) << c.buttons;
        // Joined before the flag is read, and also because destroying a thread object that is
        // still joinable ends the program.
        helper.join();
        EXPECT_TRUE(otherDisabled);
        EXPECT_TRUE(IsWindowEnabled(other)); // enabled again
        EXPECT_TRUE(IsWindowEnabled(host));
    }
    DestroyWindow(other);
}
