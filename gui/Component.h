// Base of every object that belongs to one window: registered with the window's user interface
// for its whole life, and tied to other components so that each learns when the other goes.
// [ui] (or the render thread while it holds the GUI lock)
#pragma once
#include "foundation/Property.h"

#include <cstdint>
#include <vector>

namespace gui {

class UserInterface;

class Component : public PropertyOwner {
public:
    // Registers the component with ui, which must outlive it.
    explicit Component(UserInterface& ui);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    void propertyChanged(const void* property) override;
    // Breaks every link, then unregisters (which drops the messages still posted to it).
    virtual ~Component();
    // A message posted to this component (UserInterface::postMessage), run on the UI thread.
    virtual void handleMessage(std::int32_t code, std::int32_t data);
    // A linked component is being destroyed; it is already unlinked from this one.
    virtual void componentDeleted(Component* component);

    // Ties a and b to each other (once).
    static void link(Component& a, Component& b);
    // Unties every linked component, the one linked last first, and tells each.
    void unlinkAll();
    bool isLinked(const Component& other) const;

    UserInterface& getUserInterface() const { return *ui; }

protected:
    std::vector<Component*> links;
    UserInterface* ui;
};

} // namespace gui
