/*
 * Keeps links between components symmetric: link adds each side to the other's list, and unlinkAll
 * removes both entries before it tells the other side, so a componentDeleted handler finds the
 * pair already untied.
 */
#include "gui/Component.h"

#include "foundation/EraseValue.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

Component::Component(UserInterface& ui) : ui(&ui) { ui.registerComponent(this); }

Component::~Component() {
    unlinkAll();
    ui->unregisterComponent(this);
}

void Component::propertyChanged(const void*) {}
void Component::handleMessage(std::int32_t, std::int32_t) {}
void Component::componentDeleted(Component*) {}

void Component::link(Component& a, Component& b) {
    if (&a == &b || a.isLinked(b)) return;
    a.links.push_back(&b);
    b.links.push_back(&a);
}

bool Component::isLinked(const Component& other) const {
    return std::find(links.begin(), links.end(), &other) != links.end();
}

void Component::unlinkAll() {
    // The list is read afresh in each round, so a handler called below may change it.
    while (!links.empty()) {
        Component* b = links.back();
        links.pop_back();
        eraseValue(b->links, this);
        b->componentDeleted(this);
    }
}

} // namespace gui
