/*
 * Runs a floating label that fades in with the values of the listed parameters and lets the user
 * type over them. Each entry pairs a parameter with a cached value; new entries, edit gestures and
 * model changes update the list, and refresh then shows or hides the panel and has the listener
 * place it. Typed text passes through the listener twice, first to be parsed and then to be set.
 * When the pointer leaves, a timer starts that hides the panel, but during typing the hiding is
 * put off until the edit has ended.
 */
#include "window/ParameterValueDisplay.h"

#include <algorithm>

#include "framework/PluginParameter.h"
#include "gui/Animation.h"
#include "gui/PopupButton.h"
#include "gui/Text.h"
#include "gui/TextEditor.h"
#include "gui/Timer.h"
#include "gui/ValueControl.h"
#include "window/GenericPluginInterface.h"

using namespace framework;

namespace window {

ParameterValueDisplay::ParameterValueDisplay(GenericPluginInterface& window)
    : gui::MultiLabel(window.getUserInterface(), kItems), hideTimer(window.getUserInterface().createTimer()),
      window(window)
{
    opacity = 0;
    hitThreshold = 255;
    // There may be no timer, so restartTimer and stopTimer accept null; the panel then has no
    // delayed hiding.
    if (hideTimer) {
        hideTimer->interval = kHideDelayMs;
        hideTimer->tick.setHandler(NotifyEvent::createHandler(this, &ParameterValueDisplay::hideTimerFired));
    }
}

ParameterValueDisplay::~ParameterValueDisplay()
{
    delete hideTimer;
}

int ParameterValueDisplay::findEntry(int32_t index) const
{
    // -1 selects the first entry; on an empty list the answer is -1 as well, so callers need just
    // one test for a negative result.
    if (index == -1)
        return entries.empty() ? -1 : 0;
    for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k].parameter->getIndex() == index)
            return int(k);
    return -1;
}

static void restartTimer(gui::Timer* timer)
{
    if (!timer)
        return;
    // Going through false makes the second assignment a change even on a running timer, so the
    // delay counts from this call.
    timer->running = false;
    timer->running = true;
}

static void stopTimer(gui::Timer* timer)
{
    if (timer)
        timer->running = false;
}

void ParameterValueDisplay::addParameter(Listener* newListener, AbstractPluginParameter* parameter)
{
    // A list rebuilt during typing could put another parameter behind the item being edited.
    if (isTyping() || !parameter)
        return;
    // A display that is hidden or on its way out starts a new list; only a shown one grows.
    if (!shown || (hideTimer && hideTimer->running.get()))
        entries.clear();
    // Every parameter is kept; the texts show the first four.
    entries.push_back({parameter, parameter->getValue(), false});
    shown = true;
    listener = newListener;
    // The title plus one item per entry, capped: two entries give 3 items, six give 5.
    itemCount = std::clamp(int(entries.size()) + 1, 1, kItems);
    if (entries.size() == 1)
        getText(0).text = parameter->getName();
    stopTimer(hideTimer);
    hideAfterEdit = false;
    refresh(false);
}

void ParameterValueDisplay::addControlParameter(Listener* newListener, gui::ValueControl* control)
{
    if (!control)
        return;
    gui::PopupButton* source = nullptr;
    gui::ValueControl* target = control;
    if (auto* popup = dynamic_cast<gui::PopupButton*>(control)) {
        // The target pressed last, else the first.
        source = popup;
        target = nullptr;
        const int pressed = popup->getPressedTarget();
        if (pressed >= 0 && pressed < int(popup->targets.size()))
            target = dynamic_cast<gui::ValueControl*>(popup->targets[size_t(pressed)].control);
        else if (!popup->targets.empty())
            target = dynamic_cast<gui::ValueControl*>(popup->targets.front().control);
    }
    // Covers a popup without targets, a target that is not a value control, and a control with no
    // parameter bound.
    if (!target || target->parameterIndex.get() < 0)
        return;
    AbstractPluginParameter* parameter = window.getModel()->getParameter(target->parameterIndex.get());
    if (!parameter)
        return;
    // Must be set before addParameter, whose refresh(false) reads it: with a popup as source, an
    // unforced refresh hides the panel instead of showing it.
    popupSource = source;
    addParameter(newListener, parameter);
}

void ParameterValueDisplay::registerPopupButton(gui::PopupButton* button)
{
    if (!button || std::find(popupButtons.begin(), popupButtons.end(), button) != popupButtons.end())
        return;
    popupButtons.push_back(button);
    gui::Component::link(*this, *button);
}

void ParameterValueDisplay::componentDeleted(gui::Component* component)
{
    // Both raw pointers to a deleted button must go, because onEditEnded calls through them later.
    popupButtons.erase(std::remove(popupButtons.begin(), popupButtons.end(), component), popupButtons.end());
    if (popupSource == component)
        popupSource = nullptr;
    gui::MultiLabel::componentDeleted(component);
}

void ParameterValueDisplay::refresh(bool force)
{
    // Only a forced refresh may touch the texts while the user types.
    if (isTyping() && !force)
        return;
    const bool wanted = popupSource ? force : shown;
    if (!wanted) {
        hide();
        return;
    }
    show();
    // Entry k fills item k + 1, below the title; the loop ends after entry 3, which fills item 4.
    if (showValueTexts.get())
        for (size_t k = 0; k < entries.size() && int(k) + 1 < kItems; ++k)
            getText(int(k) + 1).text = entries[k].parameter->formatValue(entries[k].value);
    // Placed last, so the listener finds the new texts already set.
    if (listener)
        listener->placeValueDisplay(*this);
}

void ParameterValueDisplay::show()
{
    // Repeated refreshes must not start the fade again, so it runs only on the change from off
    // screen to on screen.
    if (!onScreen) {
        onScreen = true;
        visible = true;
        gui::fade(window.getAnimator(), *this, 255, kFadeInMs);
    }
    // Worked out on every call, since entries or the popup source can change while the panel is
    // up.
    hitThreshold = entries.size() > 1 && !popupSource ? 240 : 255;
}

void ParameterValueDisplay::hide()
{
    if (!onScreen)
        return;
    onScreen = false;
    if (gui::Animator* animator = window.getAnimator())
        gui::fade(animator, *this, 0);
    else
        opacity = 0;
}

void ParameterValueDisplay::editItem(int item)
{
    if (!listener || !listener->isItemEditable(*this, item) || isTyping())
        return;
    // Forced, because a popup's panel stays hidden on an unforced refresh. The popups locked next
    // are unlocked in onEditEnded.
    refresh(true);
    for (gui::PopupButton* b : popupButtons)
        b->lockPopup();
    startEditing(item);
    stopTimer(hideTimer);
    hideAfterEdit = false;
}

bool ParameterValueDisplay::commitText(const std::string& text)
{
    if (!isTyping())
        return false;
    getText(getEditingItem()).text = text;
    onEditCommitted();
    // A refused text keeps the editor open.
    if (lastAccepted)
        stopEditing();
    return lastAccepted;
}

void ParameterValueDisplay::onEditCommitted()
{
    const int item = getEditingItem();
    float value = 0.0f;
    // Without an item or a listener nothing is parsed and the text counts as refused; value is
    // used only after a successful parse.
    lastAccepted = item >= 0 && listener &&
                   listener->parseValueText(*this, item, getText(item).text.get(), value);
    // The editor closes only on an accepted text; a refused one stays open for a correction.
    if (gui::TextEditor* editor = getEditor())
        editor->accepted = lastAccepted;
    if (lastAccepted) {
        // The value is set first, so the refresh and the undo step come after it. The refresh is
        // forced because typing is still in progress here.
        listener->setValue(*this, item, value);
        refresh(true);
        window.addUndoStep();
    }
    gui::MultiLabel::onEditCommitted();
}

void ParameterValueDisplay::onEditEnded()
{
    groupTyping = false;
    // A new edit has already started: the display stays as it is for that one.
    const bool restarted = getStartingItem() >= 0;
    if (!restarted)
        refresh(false);
    for (gui::PopupButton* b : popupButtons)
        b->unlockPopup();
    if (popupSource) {
        if (popupSource->popupMode.get() == 0 && popupSource->on.get())
            popupSource->on = false;
        // If a new edit has begun, hiding waits for its end. If the pointer has left, the popup
        // source is dropped and the panel hidden. If it is still inside, the source is kept until
        // the timer started by onMouseExit fires.
        if (restarted) {
            hideAfterEdit = true;
        } else if (!pointerInside) {
            shown = false;
            popupSource = nullptr;
            refresh(false);
        } else {
            hideAfterEdit = false;
        }
    } else if (hideAfterEdit) {
        // The timer may have fired during typing; the full delay runs again instead of hiding at
        // once.
        restartTimer(hideTimer);
    }
    gui::MultiLabel::onEditEnded();
}

bool ParameterValueDisplay::isItemEditable(int item)
{
    return item > 0 && listener && listener->isItemEditable(*this, item);
}

void ParameterValueDisplay::onMouseDown(int button, gui::Point point, std::uint32_t mods)
{
    if ((mods & gui::ModDoubleClick) && !isTyping()) {
        const int item = getItemAt(point);
        if (item > 0)
            editItem(item);
        // A double click outside typing ends here even on the title or beside the items, so the
        // base class does not see it.
        return;
    }
    gui::MultiLabel::onMouseDown(button, point, mods);
}

void ParameterValueDisplay::onMouseEnter()
{
    pointerInside = true;
    if (!entries.empty()) {
        stopTimer(hideTimer);
        hideAfterEdit = false;
        shown = true;
        // Calls show directly, since refresh(false) would hide a popup's panel.
        show();
    }
    gui::MultiLabel::onMouseEnter();
}

void ParameterValueDisplay::startHideTimer()
{
    restartTimer(hideTimer);
}

void ParameterValueDisplay::onMouseExit()
{
    pointerInside = false;
    restartTimer(hideTimer);
    gui::MultiLabel::onMouseExit();
}

void ParameterValueDisplay::hideTimerFired(NotifyEvent::Argument)
{
    // Must not stay running: addParameter takes a running timer to mean that the panel is on its
    // way out and clears the list.
    stopTimer(hideTimer);
    if (!isTyping() && !pointerInside) {
        shown = false;
        popupSource = nullptr;
        refresh(false);
    } else {
        // With the pointer inside and no typing, nothing stays pending; onMouseExit starts the
        // delay afresh.
        hideAfterEdit = isTyping();
    }
}

void ParameterValueDisplay::parameterEdited(int32_t phase, int32_t index, float value)
{
    const int k = findEntry(index);
    if (k < 0)
        return;
    Entry& e = entries[size_t(k)];
    if (phase == 0) {
        e.held = true;
    } else if (phase == 1) {
        e.value = value;
        refresh(false);
    } else if (phase == 2) {
        e.held = false;
    }
}

void ParameterValueDisplay::parameterChanged(int32_t index)
{
    const int k = findEntry(index);
    // A held entry keeps the gesture's value: after phase 0 and a phase 1 with 0.7, a model change
    // leaves 0.7 in place until phase 2 releases the entry.
    if (k >= 0 && !entries[size_t(k)].held)
        entries[size_t(k)].value = entries[size_t(k)].parameter->getValue();
    refresh(false);
}

void ParameterValueDisplay::applyEditedValue(int entry, float value)
{
    // Entries count from 0 without the title, so entry 0 is the one shown in item 1. The cached
    // value is not written here.
    if (entry < 0 || entry >= int(entries.size()))
        return;
    window.applyTypedValue(entries[size_t(entry)].parameter->getIndex(), value);
}

} // namespace window
