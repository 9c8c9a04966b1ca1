/*
 * Turns user input into three-phase edits of an integer, mirrors them to linked controls and fades
 * hover images. Presses, wheel steps and jumps go through changeValue to changeLinkedValue, which
 * uses applyValueChange for this control and applyToGroup for the other members. During an edit
 * rawValue carries the unclamped position, and editTarget the value that propertyChanged defends.
 * Begin has to come first, because it sets the start values that later phases measure from.
 * RolloverManager keeps one alpha, animated or set at once, from which blendImages picks the image
 * to draw.
 */
#include "gui/ValueControl.h"

#include "gui/Bitmap.h"
#include "gui/UserInterface.h"
#include "gui/ValueDragMapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gui {

namespace {

// The pointer is converted to Control* before the cast, so a handler must cast the argument back
// to Control* and not straight to a derived type.
NotifyEvent::Argument arg(Control* c) { return reinterpret_cast<NotifyEvent::Argument>(c); }

} // namespace

ValueControl::ValueControl(UserInterface& ui) : AnimatedControl(ui) {}

// Leaving here keeps the group from holding a pointer to a dead control.
ValueControl::~ValueControl() { leaveLinkedGroup(); }

void ValueControl::propertyChanged(const void* property) {
    Control::propertyChanged(property);
    // Property writes made below that re-enter here stop after Control's part, so corrections to
    // the range or value do not recurse.
    if (propertyGuard) return;
    propertyGuard = true;
    if (editing && property == &value && value != editTarget)
        value = editTarget; // an edit holds its value against outside writes
    else
        valuePropertyChanged(property);
    propertyGuard = false;
}

void ValueControl::valuePropertyChanged(const void* property) {
    // A range always holds at least two values.
    if (property == &maximum && maximum <= minimum) minimum = maximum - 1;
    if (property == &minimum && minimum >= maximum) maximum = minimum + 1;
    if (property == &value || property == &minimum || property == &maximum) {
        // Runs after the range is repaired, because std::clamp needs minimum <= maximum.
        const int clamped = std::clamp(value.get(), minimum.get(), maximum.get());
        if (clamped != value) value = clamped;
    }
    // Left alone during an edit, where rawValue may lie outside the range on purpose.
    if (!editing) rawValue = value;
}

void ValueControl::onMouseDown(int button, Point point, std::uint32_t mods) {
    Control::onMouseDown(button, point, mods);
    // A second button joins the edit of the first.
    if (!editing) changeValue(EditBegin, 0);
}

void ValueControl::onMouseUp(int button, Point point, std::uint32_t mods) {
    Control::onMouseUp(button, point, mods);
    // The last release ends the edit; a release without a press here has none to end.
    if (editing && pressedButtons == 0) changeValue(EditEnd, 0);
}

int ValueControl::changeValue(int phase, int delta) { return changeLinkedValue(phase, delta, 0); }

int ValueControl::applyValueChange(int phase, int delta, int flags) {
    if (phase == EditBegin) {
        editing = true;
        editTarget = rawValue = editStartValue = value;
        if (listener) listener->valueControlEdited(*this, EditBegin, 0);
        editBegun.notify(arg(this));
        return 0;
    }
    if (phase == EditChange) {
        const long long base = (flags & FromValue) ? value.get() : rawValue;
        // Added in 64 bits and then limited, so a large delta cannot overflow int.
        const long long wide = std::clamp<long long>(base + delta, INT32_MIN, INT32_MAX);
        const int newRaw = static_cast<int>(wide);
        const int target = std::clamp(newRaw, minimum.get(), maximum.get());
        int change = std::abs(target - value);
        // Linked parameters may still have room when this control is at its end, so their change
        // counts too. A jump does not ask.
        if (!absoluteChange && delta != 0 && listener)
            change = std::max(change, listener->getLinkedValueChange(*this, delta));
        if (flags & QueryOnly) return change;
        // Stored unclamped: at 100 of 100 with a delta of 20 it becomes 120 while value stays 100,
        // and the way back first uses up those 20.
        rawValue = newRaw;
        // A jump to the shown value still goes through on a mixed control, so that every
        // linked parameter gets it.
        if (change == 0 && !(absoluteChange && mixed)) return 0;
        // Must be set before value, or propertyChanged would see a foreign write and put the old
        // target back.
        editTarget = target;
        value = target;
        if (listener) listener->valueControlEdited(*this, EditChange, absoluteChange ? 0 : delta);
        valueChanged.notify(arg(this));
        return change;
    }
    // Drops any overshoot. With editing cleared before the calls below, handlers can write value
    // without it being held.
    rawValue = value;
    editing = false;
    if (listener) listener->valueControlEdited(*this, phase, 0);
    editEnded.notify(arg(this));
    return 0;
}

int ValueControl::changeLinkedValue(int phase, int delta, int flags) {
    if (phase == EditBegin) {
        // Bit 0 records that the other members have an edit open. Clearing it makes the comparison
        // below open theirs when group mode is on.
        groupEditActive &= ~1;
        applyValueChange(EditBegin, 0, flags);
    }
    const bool grouped = groupMode && linkedGroup;
    if (grouped != ((groupEditActive & 1) != 0)) {
        // The modifier keys switched mirroring on or off, possibly in the middle of a drag.
        if (grouped) {
            groupEditActive |= 1;
            applyToGroup(*linkedGroup, *this, EditBegin, 0, flags);
        } else {
            groupEditActive &= ~1;
            if (linkedGroup) applyToGroup(*linkedGroup, *this, EditEnd, 0, flags);
            // The overshoot built up with the group is discarded: with rawValue 120, value 100 and
            // delta -5 this change gives 95, not 115.
            flags |= FromValue;
        }
    }
    if (phase == EditBegin) return 0;
    if (phase == EditChange) {
        // Limit the delta to what can still change, so reversing past an end acts at once.
        int q = applyValueChange(EditChange, delta, flags | QueryOnly);
        if (grouped) q = std::max(q, applyToGroup(*linkedGroup, *this, EditChange, delta, flags | QueryOnly));
        // Alone at 95 of 100, a delta of 20 gives q = 5, so rawValue stops at 100 and a following
        // -1 shows 99 at once. If a member can still move by 20, the full delta passes.
        const int limited = std::clamp(delta, -q, q);
        // This control goes first, because applyToGroup reads its new rawValue to place members on
        // their displayed scale.
        const int own = applyValueChange(EditChange, limited, flags);
        if (!grouped) return own;
        return applyToGroup(*linkedGroup, *this, EditChange, limited, flags);
    }
    if (grouped) {
        groupEditActive &= ~1;
        applyToGroup(*linkedGroup, *this, phase, 0, flags);
    }
    applyValueChange(phase, 0, flags);
    return 0;
}

void ValueControl::wheelEdit(ValueDragMapper& mapper, int phase, float amount, std::uint32_t mods) {
    if (phase == WheelBegin) {
        mapper.wheel(WheelBegin, 0, mods);
        if (!editing) changeValue(EditBegin, 0);
    } else if (phase == WheelStep) {
        if (const int steps = mapper.wheel(WheelStep, amount, mods)) changeValue(EditChange, steps);
    } else if (editing && pressedButtons == 0) {
        changeValue(EditEnd, 0);
    }
}

void ValueControl::jumpTo(int target) {
    // While set, members go to the source's displayed position instead of moving by a delta, and
    // the listener is told a delta of 0. Only the change phase is sent here; begin and end are
    // left to the caller.
    absoluteChange = true;
    changeValue(EditChange, target - rawValue);
    absoluteChange = false;
}

float ValueControl::normalizedOf(int v) const {
    // The divisor is not zero because valuePropertyChanged keeps maximum above minimum. A rawValue
    // outside the range gives a position outside 0..1.
    const float fraction = static_cast<float>(v - minimum) / static_cast<float>(maximum - minimum);
    return toNormalized ? toNormalized(fraction) : fraction;
}

// Calls applyValueChange on members directly, not changeValue, so a mirrored edit is not mirrored
// back. Returns the largest change among them.
int ValueControl::applyToGroup(LinkedGroup& group, ValueControl& source, int phase, int delta, int flags) {
    const int d = group.inverted ? -delta : delta;
    int largest = 0;
    // A member may leave while it edits: walk a copy.
    const std::vector<ValueControl*> members = group.members;
    for (ValueControl* member : members) {
        if (member == &source) continue;
        int memberDelta = d;
        if (phase == EditChange) {
            if (source.absoluteChange) {
                memberDelta = member->mapNormalizedToValue(source.normalizedOf(source.rawValue)) - member->rawValue;
            } else if (source.toNormalized || member->toNormalized) {
                // Members move by the same distance on their displayed scale.
                float moved = source.normalizedOf(source.rawValue) - source.normalizedOf(source.editStartValue);
                if (group.inverted) moved = -moved;
                // Measured from the start of the edit, so rounding does not add up over steps. If
                // the source moved from 0.25 to 0.40, a member with an identity scale of 0..100
                // that began at 50 aims for 65; from rawValue 60 its delta is 5.
                memberDelta =
                    member->mapNormalizedToValue(member->normalizedOf(member->editStartValue) + moved) - member->rawValue;
            }
        }
        largest = std::max(largest, member->applyValueChange(phase, memberDelta, flags));
    }
    return largest;
}

int ValueControl::mapNormalizedToValue(float position) const {
    const float f = fromNormalized ? fromNormalized(position) : position;
    const int range = maximum - minimum;
    // With a range of 4, position 0.375 gives (0.125 + 0.375) * 4 = 2, so 1.5 rounds up. The
    // limits below come before the cast, as converting an out-of-range double to int is undefined.
    double k = std::trunc((0.5 / range + static_cast<double>(f)) * range);
    if (!(k >= 0)) k = 0; // NaN too
    if (k > range) k = range;
    return minimum + static_cast<int>(k);
}

void ValueControl::setNormalizedValue(float position) { value = mapNormalizedToValue(position); }

void ValueControl::setModifierMode(std::uint32_t modifiers) {
    // Only sets the mode; the next changeLinkedValue call opens or ends the members' edits.
    groupMode = (lookupDragMode(modifiers) & DragLinked) != 0;
}

void ValueControl::joinLinkedGroup(ValueControl& other, bool inverted) {
    if (&other == this) return;
    if (!other.linkedGroup) {
        other.linkedGroup = new LinkedGroup;
        other.linkedGroup->members.push_back(&other);
    }
    if (linkedGroup == other.linkedGroup) return;
    leaveLinkedGroup();
    linkedGroup = other.linkedGroup;
    // The sign belongs to the whole group, so the latest join decides it for every member.
    linkedGroup->inverted = inverted;
    linkedGroup->members.push_back(this);
}

ValueControl* ValueControl::leaveLinkedGroup() {
    LinkedGroup* group = linkedGroup;
    if (!group) return nullptr;
    linkedGroup = nullptr;
    auto& m = group->members;
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
    if (m.size() == 1) {
        // A group of one is no group: the last member leaves too, which frees it.
        m.front()->leaveLinkedGroup();
        // The nested call has emptied and deleted the group, so neither group nor m may be used
        // from here on.
        return nullptr;
    }
    if (m.empty()) {
        delete group;
        return nullptr;
    }
    return m.front();
}

RolloverManager::RolloverManager(AnimatedControl& owner)
    : owner(owner), blend(owner.getUserInterface().createBitmap()) {}

RolloverManager::~RolloverManager() {
    // The control is going: no repaint, and the animation must not write here any more.
    if (running) highlightAlpha = highlighted ? 255 : 0;
    dropAnimation();
}

void RolloverManager::dropAnimation() {
    Animation* a = running;
    if (!a) return;
    running = nullptr;
    // Unsubscribed before the removal, so that releasing the animation does not call back into
    // this object.
    a->released.removeListener(this, &RolloverManager::onAnimationReleased);
    a->getAnimator().removeAnimation(a);
}

void RolloverManager::onAnimationReleased(NotifyEvent::Argument animation) {
    animationReleased(reinterpret_cast<Animation*>(animation));
}

void RolloverManager::finish() {
    dropAnimation();
    setHighlightAlpha(highlighted ? 255 : 0);
}

void RolloverManager::setHighlighted(bool on) {
    if (on == highlighted) return;
    highlighted = on;
    const int target = on ? 255 : 0;
    Animator* animator = owner.animator.get();
    if (!animator) {
        setHighlightAlpha(target);
        owner.invalidate();
        return;
    }
    // A new transition replaces the running one and starts from the alpha reached so far.
    if (highlightAlpha == target) {
        // Reached, for example, when the highlight is switched off before a fade in has moved the
        // alpha from 0.
        animator->setAnimation(nullptr, nullptr, &highlightAlpha);
        return;
    }
    auto* a = new ValueAnimation<int, int>(*animator, &owner, &highlightAlpha, highlightAlpha, target, true);
    a->duration = on ? kFadeInMs : kFadeOutMs;
    a->released.addListener(this, &RolloverManager::onAnimationReleased);
    // Assigned last: should making the new animation release the old one, animationReleased clears
    // running before it takes the new pointer.
    running = a;
}

void RolloverManager::setHighlightAlpha(int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == highlightAlpha) return;
    highlightAlpha = alpha;
    owner.invalidate();
}

Bitmap* RolloverManager::blendImages(Bitmap* normal, Bitmap* hover, int& alpha, Rect& source, const Rect* section) {
    // Rises from baseAlpha to 255 with the highlight: base 100 at highlight 128 gives 100 + 155 *
    // 128 / 255 = 177.
    alpha = baseAlpha + (255 - baseAlpha) * highlightAlpha / 255;
    if (highlightAlpha == 0 || !hover) {
        if (normal) source = normal->getBounds();
        return normal;
    }
    if (highlightAlpha < 255 && normal && normal->getWidth() > 0 && normal->getHeight() > 0) {
        // The result lives in the manager's own bitmap, which the next cross-fade overwrites. The
        // caller must not delete it.
        blend->crossfade(*normal, *hover, highlightAlpha, section);
        source = blend->getBounds();
        return blend.get();
    }
    if (highlightAlpha < 255) alpha = highlightAlpha; // no normal image: the hover image fades in
    source = hover->getBounds();
    return hover;
}

RolloverValueControl::RolloverValueControl(UserInterface& ui) : ValueControl(ui), rollover(*this) {}

void RolloverValueControl::propertyChanged(const void* property) {
    ValueControl::propertyChanged(property);
    if (property == &restingAlpha) {
        // blendImages reads this copy; both start at 255, so they agree before the first change.
        rollover.baseAlpha = restingAlpha;
        invalidate();
    }
}

} // namespace gui
