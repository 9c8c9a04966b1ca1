// Base of every control that edits one integer value: a range, three-phase edits (begin, change,
// end) told to one listener and through three events, linked groups that mirror an edit, and the
// hover highlight of the concrete value controls. [ui], or the render thread under the GUI lock.
#pragma once
#include "gui/Animation.h"
#include "gui/Control.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gui {

class Animation;
class Bitmap;
class ValueControl;
class ValueDragMapper;

enum EditPhase : int { EditBegin = 0, EditChange = 1, EditEnd = 2 };

class ValueControlListener {
public:
    // The largest absolute change the parameters linked to control's would make for delta.
    virtual int getLinkedValueChange(ValueControl& control, int delta) = 0;
    // Told of each phase of an edit.
    virtual void valueControlEdited(ValueControl& control, int phase, int delta) = 0;

protected:
    ~ValueControlListener() = default;
};

class ValueControl : public AnimatedControl {
public:
    // Members of a group mirror each other's edits; inverted mirrors with the opposite sign.
    struct LinkedGroup {
        bool inverted = false;
        std::vector<ValueControl*> members;
    };

    // Flags of applyValueChange.
    enum ChangeFlag : int { FromValue = 1, QueryOnly = 2 };

    explicit ValueControl(UserInterface& ui);
    ~ValueControl() override;

    Property<int> defaultValue{nullptr, 0};
    // The control stands for several parameters whose values differ.
    Property<bool> mixed{this, false};
    Property<int> maximum{this, 4096};
    Property<int> minimum{this, 0};
    // Always within [minimum, maximum].
    Property<int> value{this, 0};
    Property<int> parameterIndex{this, -1};
    // Fired with the control as argument.
    NotifyEvent valueChanged, editBegun, editEnded;

    void propertyChanged(const void* property) override;
    void onMouseDown(int button, Point point, std::uint32_t mods) override;
    void onMouseUp(int button, Point point, std::uint32_t mods) override;

    // Every property change outside an edit's hold; subclasses refresh their look here.
    virtual void valuePropertyChanged(const void* property);
    // The entry point of user edits: phase 0 begin, 1 change by delta, 2 end.
    virtual int changeValue(int phase, int delta);
    // One phase on this control alone; the absolute change made (0 for begin and end).
    virtual int applyValueChange(int phase, int delta, int flags);
    // Group mode from the modifier mask of a press, drag or release.
    virtual void setModifierMode(std::uint32_t modifiers);

    // A displayed position 0..1 to a value (half rounds up), and straight into value.
    int mapNormalizedToValue(float position) const;
    void setNormalizedValue(float position);
    // The displayed position of a value.
    float normalizedOf(int v) const;

    // Joins other's group (made when other has none).
    void joinLinkedGroup(ValueControl& other, bool inverted = false);
    // Leaves the group; the first remaining member, or null.
    ValueControl* leaveLinkedGroup();
    LinkedGroup* getLinkedGroup() const { return linkedGroup; }
    // Set by the modifier keys of the last press, drag or release.
    bool isGroupMode() const { return groupMode; }

    void setListener(ValueControlListener* newListener) { listener = newListener; }
    ValueControlListener* getListener() const { return listener; }
    bool isEditing() const { return editing; }
    int getRawValue() const { return rawValue; }

    // Maps between a linear fraction of the range and the displayed position; null = identity.
    float (*toNormalized)(float) = nullptr;
    float (*fromNormalized)(float) = nullptr;

    // A wheel gesture as one edit: phase 0 restarts the mapper and begins, 1 changes by the
    // mapper's steps for amount, 2 ends.
    void wheelEdit(ValueDragMapper& mapper, int phase, float amount, std::uint32_t mods);
    // A change that jumps to target.
    void jumpTo(int target);

protected:
    int changeLinkedValue(int phase, int delta, int flags);
    static int applyToGroup(LinkedGroup& group, ValueControl& source, int phase, int delta, int flags);

    int editTarget = 0;
    int rawValue = 0;
    // Set around a change that jumps to a value (a click on a position, a menu or radio choice).
    bool absoluteChange = false;
    bool editing = false;
    bool groupMode = false;

private:
    bool propertyGuard = false;
    int groupEditActive = 0;
    LinkedGroup* linkedGroup = nullptr;
    ValueControlListener* listener = nullptr;
    int editStartValue = 0;
};

// Fades a control between its normal and hover images.
class RolloverManager {
public:
    explicit RolloverManager(AnimatedControl& owner);
    ~RolloverManager();
    RolloverManager(const RolloverManager&) = delete;
    RolloverManager& operator=(const RolloverManager&) = delete;

    // With the owner's animator the alpha fades in over 100 ms and out over 300 ms, from where
    // it is; without one it jumps and the owner repaints at once.
    void setHighlighted(bool on);
    static constexpr int kFadeInMs = 100, kFadeOutMs = 300;
    bool isHighlighted() const { return highlighted; }
    // Cuts a running transition short: the alpha takes its end value.
    void finish();
    // The image to draw, its alpha and source rectangle: normal, hover or a cross-fade of both.
    // With a section only that part is cross-faded, and the result is drawn from its top-left.
    Bitmap* blendImages(Bitmap* normal, Bitmap* hover, int& alpha, Rect& source, const Rect* section = nullptr);

    int getHighlightAlpha() const { return highlightAlpha; }
    // Where a running highlight animation writes.
    void setHighlightAlpha(int alpha);
    int baseAlpha = 255;

    // The highlight animation that drives the alpha, null when idle.
    Animation* getRunningAnimation() const { return running; }
    void setRunningAnimation(Animation* animation) { running = animation; }
    // An animation goes, finished or not: forget it when it is ours.
    void animationReleased(Animation* animation) {
        if (animation == running) running = nullptr;
    }

private:
    void onAnimationReleased(NotifyEvent::Argument animation);
    // Takes the running animation off the animator without hearing back from it.
    void dropAnimation();

    AnimatedControl& owner;
    bool highlighted = false;
    Animation* running = nullptr;
    std::unique_ptr<Bitmap> blend;
    int highlightAlpha = 0;
};

class RolloverValueControl : public ValueControl {
public:
    explicit RolloverValueControl(UserInterface& ui);

    // Opacity of the images while not highlighted.
    Property<int> restingAlpha{this, 255};

    void propertyChanged(const void* property) override;
    RolloverManager& getRollover() { return rollover; }

protected:
    bool hovered = false;
    RolloverManager rollover;
};

} // namespace gui
