/*
 * Keeps menu items in a list of owned pointers and deletes them when the menu is cleared or
 * destroyed. An item is a menu too, so deleting one takes its whole submenu with it, and each
 * destroyed item raises a process-wide count.
 */
#include "gui/Menu.h"

#include <algorithm>
#include <atomic>

namespace gui {

namespace {
std::atomic<std::uint64_t> destroyedItems{0};
}

Menu::~Menu() { clear(); }

MenuItem* Menu::getItem(int index) const {
    if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(index)];
}

MenuItem* Menu::addItem(MenuItem* item) {
    items.push_back(item);
    return item;
}

MenuItem* Menu::insertItem(int index, MenuItem* item) {
    // With 3 items, -5 becomes 0 and 9 becomes 3, which appends.
    index = std::clamp(index, 0, static_cast<int>(items.size()));
    items.insert(items.begin() + index, item);
    return item;
}

int Menu::addSeparator() {
    addItem(new MenuItem(MenuItem::kSeparatorText));
    return static_cast<int>(items.size()) - 1;
}

void Menu::insertSeparator(int index) { insertItem(index, new MenuItem(MenuItem::kSeparatorText)); }

void Menu::clear() {
    // The list is emptied before the deletes, so code reached from an item's destructor finds no
    // dangling pointers here.
    std::vector<MenuItem*> old;
    old.swap(items);
    for (MenuItem* item : old) delete item;
}

std::uint64_t Menu::getDestroyedItemCount() { return destroyedItems.load(); }

MenuItem::MenuItem(std::string text) : text(nullptr, std::move(text)) {}

MenuItem::MenuItem(std::string text, NotifyEvent::Handler* handler) : text(nullptr, std::move(text)) {
    selected.setHandler(handler);
}

MenuItem::~MenuItem() { ++destroyedItems; }

void MenuItem::onSelected() { selected.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }

} // namespace gui
