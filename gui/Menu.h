// The menu model: a menu owns its items, an item is itself a menu (its items form its submenu),
// and a popup menu is shown by the platform below a rectangle of the window.
#pragma once
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "gui/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

class MenuItem;

class Menu {
public:
    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    virtual ~Menu();

    virtual int getItemCount() const { return static_cast<int>(items.size()); }
    // Null outside 0..count - 1.
    virtual MenuItem* getItem(int index) const;

    // Takes ownership; returns the item.
    MenuItem* addItem(MenuItem* item);
    // At index (clamped to 0..count); takes ownership.
    MenuItem* insertItem(int index, MenuItem* item);
    // Appends a separator; returns its index.
    int addSeparator();
    void insertSeparator(int index);
    // Deletes every item.
    void clear();

    // Items destroyed in the process so far: a shown menu learns that its model changed.
    static std::uint64_t getDestroyedItemCount();

protected:
    std::vector<MenuItem*> items;
};

class MenuItem : public Menu {
public:
    static constexpr const char* kSeparatorText = "-";

    MenuItem() = default;
    explicit MenuItem(std::string text);
    // handler becomes the selected event's handler (owned).
    MenuItem(std::string text, NotifyEvent::Handler* handler);
    ~MenuItem() override;

    Property<std::string> text{nullptr, std::string()};
    Property<bool> checked{nullptr, false};
    Property<bool> enabled{nullptr, true};
    Property<int> tag{nullptr, 0};
    Property<bool> visible{nullptr, true};
    // Fired with the item as argument when it is chosen.
    NotifyEvent selected;

    bool isSeparator() const { return text.get() == kSeparatorText; }
    virtual void onSelected();
};

class PopupMenu : public Menu {
public:
    // Fired right before the menu is shown, with the menu as argument.
    NotifyEvent opening;
    // Shows the menu below rect (window coordinates) and runs the chosen item.
    virtual void show(const Rect& rect) = 0;
};

} // namespace gui
