// An on/off button whose value follows its on state, and the owner of a radio group of buttons
// whose value is the index of the selected one.
#pragma once
#include "gui/Button.h"

#include <vector>

namespace gui {

class ToggleButton : public Button {
public:
    ToggleButton(UserInterface& ui, Style* style = nullptr, IntervalTimer* pressClock = nullptr);
    ~ToggleButton() override;

    // The value that means on; from 2 up any positive value is on.
    Property<int> onValue{this, 1};

    void valuePropertyChanged(const void* property) override;
    void componentDeleted(Component* component) override;

    // Adds a member to this button's radio group (this button first, when the group is empty).
    void addGroupButton(ToggleButton& button);
    const std::vector<ToggleButton*>& getGroup() const { return group; }
    // Selects member k: an absolute change to minimum + k.
    void selectMember(int k);

private:
    class MemberClick;
    void refreshGroup();
    void onMemberEditBegun(NotifyEvent::Argument);
    void onMemberEditEnded(NotifyEvent::Argument);

    int lastOpacity = 255;
    std::vector<ToggleButton*> group;
    bool refreshing = false;
};

} // namespace gui
