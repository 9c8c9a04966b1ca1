/*
 * Works as a single on/off button or as the owner of a radio group. In a group the owner's value,
 * counted from minimum, is the selected index; member clicks change that value, and refreshGroup
 * then copies the selection and the owner's appearance to the members. The refreshing flag keeps
 * those writes from starting another round in the owner.
 */
#include "gui/ToggleButton.h"

#include <algorithm>

namespace gui {

// The clicked handler of a member: the owner selects it.
class ToggleButton::MemberClick : public NotifyEvent::Handler {
public:
    MemberClick(ToggleButton& owner, ToggleButton& member) : owner(owner), member(member) {}
    void invoke(NotifyEvent::Argument) override {
        // The index is looked up at each click, because deleted members are erased and later ones
        // move up.
        const auto& g = owner.group;
        const auto it = std::find(g.begin(), g.end(), &member);
        if (it != g.end()) owner.selectMember(static_cast<int>(it - g.begin()));
    }
    bool equals(const NotifyEvent::Key&) const override { return false; }

private:
    ToggleButton& owner;
    ToggleButton& member;
};

ToggleButton::ToggleButton(UserInterface& ui, Style* style, IntervalTimer* pressClock) : Button(ui, style, pressClock) {
    toggles = true;
    maximum = 1;
}

ToggleButton::~ToggleButton() {
    // The handlers and listeners left in the members refer to this owner, so they must go before
    // it does.
    for (ToggleButton* member : group) {
        if (member == this) continue;
        member->clicked.setHandler(nullptr);
        member->editBegun.removeListener(this, &ToggleButton::onMemberEditBegun);
        member->editEnded.removeListener(this, &ToggleButton::onMemberEditEnded);
    }
}

void ToggleButton::componentDeleted(Component* component) {
    Button::componentDeleted(component);
    const auto it = std::find(group.begin(), group.end(), component);
    if (it != group.end()) group.erase(it);
}

void ToggleButton::valuePropertyChanged(const void* property) {
    Button::valuePropertyChanged(property);
    if (refreshing) return;
    if (property == &on) {
        if (group.empty()) {
            // Switching off needs a value other than onValue: with onValue 1 it is 0, with onValue
            // 0 it is 1, and from 2 upwards it is 0.
            jumpTo(on ? onValue.get() : (onValue < 2 ? 1 - onValue : 0));
        } else if (on) {
            // Switching the owner itself on selects its own place in the group.
            const auto it = std::find(group.begin(), group.end(), this);
            jumpTo(minimum + static_cast<int>(it - group.begin()));
            refreshGroup();
        }
    } else if (property == &value || property == &onValue) {
        if (group.empty())
            on = onValue < 2 ? value == onValue : value > 0; // held by the guard: no value change follows
        else
            refreshGroup();
    } else if (!group.empty() && (property == &visible || property == &opacity || property == &hint)) {
        refreshGroup();
    }
}

void ToggleButton::addGroupButton(ToggleButton& button) {
    // The first call makes the owner member 0, so its own caption stands for the value minimum.
    if (group.empty()) {
        group.push_back(this);
        clicked.setHandler(new MemberClick(*this, *this));
        on = value == minimum;
    }
    if (std::find(group.begin(), group.end(), &button) != group.end()) return;
    group.push_back(&button);
    button.toggles = true;
    button.clicked.setHandler(new MemberClick(*this, button));
    button.editBegun.addListener(this, &ToggleButton::onMemberEditBegun);
    button.editEnded.addListener(this, &ToggleButton::onMemberEditEnded);
    Component::link(*this, button);
    refreshGroup();
    // One value per member: three members from minimum 0 give a maximum of 2.
    maximum = minimum + static_cast<int>(group.size()) - 1;
}

void ToggleButton::selectMember(int k) {
    jumpTo(minimum + k);
    // Needed even when the value stays the same: clicking the selected member may have toggled it
    // off, and this turns it on again.
    refreshGroup();
}

void ToggleButton::refreshGroup() {
    refreshing = true;
    for (std::size_t k = 0; k < group.size(); ++k) {
        ToggleButton* member = group[k];
        member->on = static_cast<int>(k) == value - minimum;
        if (member == this) continue;
        member->visible = visible.get();
        // A member follows the owner's opacity only while it still has the last one handed out. If
        // that was 255, a member set to 200 keeps its own.
        if (member->opacity == lastOpacity) member->opacity = opacity.get();
        member->hint = hint.get();
    }
    lastOpacity = opacity;
    refreshing = false;
}

void ToggleButton::onMemberEditBegun(NotifyEvent::Argument) {
    // A member's edit is mirrored as an edit of the owner; the test avoids a second begin while
    // one is running.
    if (!editing) changeValue(EditBegin, 0);
}

void ToggleButton::onMemberEditEnded(NotifyEvent::Argument) {
    if (editing) changeValue(EditEnd, 0);
}


} // namespace gui
