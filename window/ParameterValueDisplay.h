// The small floating panel that shows the name and value of the parameters under the pointer or
// being edited, and lets the user type a new value. Item 0 is the title, items 1..4 the values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/MultiLabel.h"

namespace framework { class AbstractPluginParameter; }

namespace gui {
class PopupButton;
class Timer;
class ValueControl;
}

namespace window {

class GenericPluginInterface;

class ParameterValueDisplay : public gui::MultiLabel {
public:
    static constexpr int kItems = 5;
    static constexpr int kFadeInMs = 100;
    static constexpr int kHideDelayMs = 1000;

    class Listener {
    public:
        virtual bool isItemEditable(ParameterValueDisplay& display, int item) = 0;
        virtual bool parseValueText(ParameterValueDisplay& display, int item, const std::string& text,
                                    float& value) = 0;
        virtual void setValue(ParameterValueDisplay& display, int item, float value) = 0;
        virtual void placeValueDisplay(ParameterValueDisplay& display) = 0;

    protected:
        ~Listener() = default;
    };

    struct Entry {
        framework::AbstractPluginParameter* parameter;
        float value;
        bool held;
    };

    explicit ParameterValueDisplay(GenericPluginInterface& window);
    ~ParameterValueDisplay() override;

    // Refresh writes the value texts into items 1.. (a subclass may draw its own).
    Property<bool> showValueTexts{nullptr, true};

    void addParameter(Listener* listener, framework::AbstractPluginParameter* parameter);
    void addControlParameter(Listener* listener, gui::ValueControl* control);
    void registerPopupButton(gui::PopupButton* button);
    void refresh(bool force);
    void editItem(int item);
    // Edit gestures the window sends to the host: 0 holds the entry, 1 stores, 2 releases.
    void parameterEdited(int32_t phase, int32_t index, float value);
    // The model changed a parameter (-1: the first entry).
    void parameterChanged(int32_t index);
    void applyEditedValue(int entry, float value);
    void hideTimerFired(NotifyEvent::Argument);

    // Commits a typed text as the in-place editor does; a refused text keeps typing open.
    bool commitText(const std::string& text);

    const std::vector<Entry>& getEntries() const { return entries; }
    int findEntry(int32_t index) const;
    bool isShown() const { return shown; }
    bool isOnScreen() const { return onScreen; }
    bool isPointerInside() const { return pointerInside; }
    bool isTyping() const { return getEditingItem() >= 0; }
    gui::Timer* getHideTimer() const { return hideTimer; }
    gui::PopupButton* getPopupSource() const { return popupSource; }
    // The window reads and writes these for its control hooks.
    void setShown(bool on) { shown = on; }
    void setHideAfterEdit(bool on) { hideAfterEdit = on; }
    void clearPopupSource() { popupSource = nullptr; }
    void startHideTimer();
    bool wasLastTextAccepted() const { return lastAccepted; }
    // The typing was opened by a press in group mode: typed values reach the control's group.
    void setGroupTyping(bool on) { groupTyping = on; }
    bool isGroupTyping() const { return groupTyping && isTyping(); }

    void componentDeleted(gui::Component* component) override;
    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onEditCommitted() override;
    void onEditEnded() override;
    bool isItemEditable(int item) override;

private:
    void show();
    void hide();

    gui::Timer* hideTimer;
    std::vector<gui::PopupButton*> popupButtons;
    GenericPluginInterface& window;
    bool shown = false;
    bool hideAfterEdit = false;
    bool onScreen = false;
    bool pointerInside = false;
    bool lastAccepted = false;
    bool groupTyping = false;
    Listener* listener = nullptr;
    std::vector<Entry> entries;
    gui::PopupButton* popupSource = nullptr;
};

} // namespace window
