// A button that chooses one of several named items from its popup menu. The value is the chosen
// item's index (from minimum); the caption shows the item's name, or the mixed text.
#pragma once
#include "gui/Button.h"
#include "gui/Menu.h"
#include "gui/ValueDragMapper.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

class SelectButton : public Button {
public:
    // An entry of the item menu: choosing it jumps the owner to minimum + index.
    class SelectMenuItem : public MenuItem {
    public:
        SelectMenuItem(SelectButton& owner, std::string text, int index)
            : MenuItem(std::move(text)), owner(owner), index(index) {}
        void onSelected() override;
        int getIndex() const { return index; }

    private:
        SelectButton& owner;
        int index;
    };

    // wheelClock (owned, may be null) times the wheel's acceleration.
    SelectButton(UserInterface& ui, Style* style = nullptr, IntervalTimer* pressClock = nullptr,
                 IntervalTimer* wheelClock = nullptr);
    ~SelectButton() override;

    // Another button that shows the chosen name; this button's own caption is then empty.
    Property<Button*> captionTarget{this, nullptr};
    Property<std::string> mixedText{this, std::string("(Multiple)")};

    // Appends an item; the menu shows menuText, or the name when menuText is empty.
    void addItem(const std::string& name, const std::string& menuText = std::string());
    // Caption and check marks from the value.
    void updateSelection();

    void valuePropertyChanged(const void* property) override;
    void componentDeleted(Component* component) override;
    bool onMouseWheel(int phase, Point point, std::uint32_t mods, WheelVector speed, WheelVector distance) override;

    PopupMenu& getMenu() { return *menu; }
    const std::vector<std::string>& getItemNames() const { return names; }

private:
    // The menu entry of item index (separators and foreign entries are skipped), and its position.
    SelectMenuItem* findItem(int index, int* position = nullptr) const;
    Text& targetCaption();

    std::unique_ptr<PopupMenu> menu;
    std::vector<std::string> names;
    ValueDragMapper wheelMapper;
};

} // namespace gui
