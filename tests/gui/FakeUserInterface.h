// Platform doubles for the control tree: a user interface whose timers run on a fake clock, a
// recording root control, bitmaps in plain memory and texts of fixed metrics.
#pragma once
#include "gui/MemoryBitmap.h"
#include "gui/Menu.h"
#include "gui/RootControl.h"
#include "gui/Text.h"
#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "tests/gui/FixedMetricText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

class FakeUserInterface;
class FakeTimer;

// The fake clock and its timers; shared, since the timers outlive the derived interface's
// members (the base destructor deletes them).
struct FakeSchedule {
    std::uint64_t clock = 0;
    std::vector<FakeTimer*> timers;
};

// Ticks on the fake clock of its interface, every interval ms while started.
class FakeTimer : public gui::Timer {
public:
    explicit FakeTimer(FakeUserInterface& ui);
    ~FakeTimer() override;
    bool isStarted() const { return started; }
    std::uint64_t getDue() const { return due; }
    int getStarts() const { return starts; }

protected:
    void start() override;
    void stop() override;

private:
    friend class FakeUserInterface;
    std::shared_ptr<FakeSchedule> schedule;
    bool started = false;
    std::uint64_t due = 0;
    int starts = 0;
};

// A root that records what reaches the dirty region and the full-screen switch.
class FakeRootControl : public gui::RootControl {
public:
    using gui::RootControl::RootControl;
    void invalidateRect(const gui::Rect& rect) override {
        invalidations.push_back(rect);
        gui::RootControl::invalidateRect(rect);
    }
    void enterFullScreen() override { ++fullScreenEntered; }
    void leaveFullScreen() override { ++fullScreenLeft; }

    std::vector<gui::Rect> invalidations;
    int fullScreenEntered = 0, fullScreenLeft = 0;
};

// A popup menu that records where it was shown and chooses the item at position `choice`
// (none when out of range), as a user would.
class FakePopupMenu : public gui::PopupMenu {
public:
    void show(const gui::Rect& rect) override {
        shownAt.push_back(rect);
        opening.notify(reinterpret_cast<NotifyEvent::Argument>(this));
        if (gui::MenuItem* item = getItem(choice)) item->onSelected();
    }
    int choice = -1;
    std::vector<gui::Rect> shownAt;
};

// An in-place editor without a native box: the test types into it and presses its keys.
class FakeTextEditor : public gui::TextEditor {
public:
    using gui::TextEditor::TextEditor;
    ~FakeTextEditor() override { close(); }

    // What the box holds; set from the text object when it opens.
    std::string typed;
    int opens = 0, closes = 0, moves = 0;

    void type(const std::string& text) { typed = text; }
    void pressEnter() { onEnterKey(); }
    void pressTab(bool shift = false) { onTabKey(shift); }
    void pressEscape() { onEscapeKey(); }

protected:
    void openNativeEditor() override {
        ++opens;
        typed = getTextObject().text.get();
    }
    void closeNativeEditor() override { ++closes; }
    void moveNativeEditor() override { ++moves; }
    void selectAll() override {}
    void fetchText() override { getTextObject().text = typed; }
};

class FakeUserInterface : public gui::UserInterface {
public:
    explicit FakeUserInterface(int width = 200, int height = 100) {
        root = new FakeRootControl(*this);
        root->setBounds(0, 0, width, height);
    }

    gui::Bitmap* createBitmap() override { return new gui::MemoryBitmap; }
    gui::OpenSaveDialog* createOpenDialog() override { return nullptr; }
    gui::PopupMenu* createPopupMenu() override { return new FakePopupMenu; }
    gui::OpenSaveDialog* createSaveDialog() override { return nullptr; }
    gui::SelectFolderDialog* createSelectFolderDialog() override { return nullptr; }
    gui::Text* createText() override { return new FixedMetricText; }
    gui::TextEditor* createTextEditor() override {
        if (!textEditors) return nullptr;
        editors.push_back(new FakeTextEditor(*this));
        return editors.back();
    }
    gui::Timer* createTimer() override { return new FakeTimer(*this); }
    int getDoubleClickHeight() override { return 4; }
    int getDoubleClickTime() override { return 500; }
    gui::RootControl* getRootControl() override { return root; }
    bool showMessageBox(const std::string& text, int) override {
        messages.push_back(text);
        return messageAnswer;
    }

    // The fake clock, ms.
    std::uint64_t now() const { return schedule->clock; }
    // Moves the clock on by ms, firing every started timer that falls due on the way, in order.
    void advance(std::uint64_t ms) {
        std::uint64_t& clock = schedule->clock;
        const std::uint64_t end = clock + ms;
        for (;;) {
            FakeTimer* next = nullptr;
            for (FakeTimer* t : schedule->timers)
                if (t->started && t->due <= end && (!next || t->due < next->due)) next = t;
            if (!next) break;
            clock = next->due;
            next->due += static_cast<std::uint64_t>(std::max(1, next->interval.get()));
            next->fire();
        }
        clock = end;
    }

    // The clock and its timers; it outlives the interface, so a test can see what is left.
    std::shared_ptr<const FakeSchedule> getSchedule() const { return schedule; }

    FakeRootControl* root;
    // With textEditors set, createTextEditor makes fake editors (owned by their callers).
    bool textEditors = false;
    std::vector<FakeTextEditor*> editors;
    std::vector<std::string> messages;
    bool messageAnswer = false;

private:
    friend class FakeTimer;
    std::shared_ptr<FakeSchedule> schedule = std::make_shared<FakeSchedule>();
};

inline FakeTimer::FakeTimer(FakeUserInterface& ui) : gui::Timer(ui), schedule(ui.schedule) {
    schedule->timers.push_back(this);
}

inline FakeTimer::~FakeTimer() {
    stop();
    auto& list = schedule->timers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

inline void FakeTimer::start() {
    started = true;
    ++starts;
    due = schedule->clock + static_cast<std::uint64_t>(interval.get());
}

inline void FakeTimer::stop() { started = false; }

} // namespace guitest
