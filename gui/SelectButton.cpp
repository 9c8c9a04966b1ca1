/*
 * Lets the user choose one of several named values from a popup menu or with the wheel. Each item
 * carries a fixed index, and the value is minimum plus that index. Changes to the value, its range
 * or the mixed state lead to updateSelection, which rewrites the caption, on this button or on
 * captionTarget, and the check marks. The wheel walks the same items and reports its changes as
 * one edit, from begin to end.
 */
#include "gui/SelectButton.h"

#include "gui/Text.h"
#include "gui/UserInterface.h"

namespace gui {

namespace {

// Stands in when the platform has no popup menus: holds the items, shows nothing.
class DetachedMenu : public PopupMenu {
public:
    void show(const Rect&) override {}
};

} // namespace

void SelectButton::SelectMenuItem::onSelected() {
    MenuItem::onSelected();
    // With minimum 10, the item of index 2 selects the value 12.
    owner.jumpTo(owner.minimum + index);
}

SelectButton::SelectButton(UserInterface& ui, Style* style, IntervalTimer* pressClock, IntervalTimer* wheelClock)
    : Button(ui, style, pressClock), menu(ui.createPopupMenu()), wheelMapper(wheelClock) {
    // Guarantees a menu, so the other methods use it without a null test.
    if (!menu) menu = std::make_unique<DetachedMenu>();
    popupMenu = menu.get();
    wheelMapper.steps = maximum - minimum;
}

// The menu is destroyed with the members, so the plain pointer to it is cleared first.
SelectButton::~SelectButton() { popupMenu = nullptr; }

void SelectButton::addItem(const std::string& name, const std::string& menuText) {
    // The index is the place in names, not in the menu, where other kinds of items may sit in
    // between.
    const int index = static_cast<int>(names.size());
    names.push_back(name);
    menu->addItem(new SelectMenuItem(*this, menuText.empty() ? name : menuText, index));
    updateSelection();
}

// Searches by index and skips items of other types. The position is written only on success, so a
// caller's starting value survives a miss.
SelectButton::SelectMenuItem* SelectButton::findItem(int index, int* position) const {
    for (int p = 0; p < menu->getItemCount(); ++p) {
        auto* item = dynamic_cast<SelectMenuItem*>(menu->getItem(p));
        if (item && item->getIndex() == index) {
            if (position) *position = p;
            return item;
        }
    }
    return nullptr;
}

Text& SelectButton::targetCaption() {
    Button* target = captionTarget;
    return target ? target->getCaption() : getCaption();
}

void SelectButton::updateSelection() {
    wheelMapper.steps = maximum - minimum;
    // A value outside the named items, or one with no visible item to stand for it, leaves the
    // caption empty.
    const int i = value - minimum;
    int found = -1;
    std::string text;
    if (!mixed && i >= 0 && i < static_cast<int>(names.size()) && findItem(i, &found)) {
        // The chosen item may be hidden: the next visible one stands for it, else the last before.
        const int count = menu->getItemCount();
        SelectMenuItem* shown = nullptr;
        for (int p = found; p < count && !shown; ++p) {
            auto* item = dynamic_cast<SelectMenuItem*>(menu->getItem(p));
            if (item && item->visible) shown = item;
        }
        for (int p = found - 1; p >= 0 && !shown; --p) {
            auto* item = dynamic_cast<SelectMenuItem*>(menu->getItem(p));
            if (item && item->visible) shown = item;
        }
        if (shown) text = names[shown->getIndex()];
    }
    if (mixed) text = mixedText;
    targetCaption().text = text;
    for (int p = 0; p < menu->getItemCount(); ++p) menu->getItem(p)->checked = p == found && !mixed;
}

void SelectButton::valuePropertyChanged(const void* property) {
    Button::valuePropertyChanged(property);
    if (property == &captionTarget) {
        if (Button* target = captionTarget) {
            Component::link(*this, *target);
            getCaption().text = std::string();
        }
        updateSelection();
    } else if (property == &value || property == &minimum || property == &maximum || property == &mixed ||
               property == &mixedText) {
        updateSelection();
    }
}

void SelectButton::componentDeleted(Component* component) {
    Button::componentDeleted(component);
    if (component == captionTarget.get()) captionTarget = nullptr;
}

bool SelectButton::onMouseWheel(int phase, Point, std::uint32_t mods, WheelVector speed, WheelVector) {
    // Without caption text of its own, as after captionTarget has taken it over, the button leaves
    // the wheel untaken.
    if (getCaption().text.get().empty() || icon) return false;
    const int steps = wheelMapper.wheel(phase, -speed.y, mods);
    int change = 0;
    if (steps != 0) {
        const int n = static_cast<int>(names.size());
        const int direction = steps > 0 ? 1 : -1;
        int v = value + steps;
        // Hidden and disabled items cannot be chosen in the menu, so the wheel passes them.
        auto choosable = [&](int at) {
            const SelectMenuItem* item = findItem(at - minimum);
            return item && item->visible && item->enabled;
        };
        while (v >= minimum && v <= minimum + n - 1 && !choosable(v)) v += direction;
        // With minimum 0, value 1 and item 2 hidden, a step of 1 moves on to 3, a change of 2.
        // Running past either end gives no change, so the value stays as it was.
        if (v >= minimum && v <= maximum && v <= minimum + n - 1) change = v - value;
    }
    if (phase == WheelBegin) {
        if (!editing) changeValue(EditBegin, 0);
    } else if (phase == WheelStep) {
        // An edit already open is not begun again, and while a mouse button is held the wheel's
        // end does not close it.
        if (change != 0) changeValue(EditChange, change);
    } else if (editing && pressedButtons == 0) {
        changeValue(EditEnd, 0);
    }
    return true;
}

} // namespace gui
