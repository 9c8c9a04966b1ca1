// The window's animator and its timed animations: fades, moves and value animations, each bound
// to the property it drives, so that a new animation of a property replaces the running one.
// Runs on the thread that fires the animator's timer, under the GUI lock.
#pragma once
#include "foundation/IntervalTimer.h"
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "gui/Color.h"
#include "gui/Component.h"
#include "gui/Control.h"

#include <functional>
#include <memory>
#include <vector>

namespace gui {

class Timer;

// Something the animator steps.
class AnimatedObject {
public:
    virtual ~AnimatedObject() = default;
    // One step.
    virtual void animate() = 0;
    // The animator no longer holds the object (an animation deletes itself).
    virtual void release() = 0;
};

class Animator : public PropertyOwner {
public:
    explicit Animator(UserInterface& ui);
    virtual ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    Property<bool> running{this, false};
    // Steps per second.
    Property<int> rate{this, 10};
    // Fired at the start of every step with the animator as argument.
    NotifyEvent tick;

    void propertyChanged(const void* property) override;

    // Binds object to the property (replacing the one bound there); a null object with a null
    // control stops the property's animation, with a control stops all the control's ones.
    // During a step the change waits for its end, but the animations of a cancelled control
    // are not stepped any more.
    void setAnimation(AnimatedObject* object, Control* control, const void* property);
    // Drops the object (after the step when stepping) and releases it.
    void removeAnimation(AnimatedObject* object);
    // One step of every bound object.
    void step();

    // The stopwatch of a new animation (the platform's unless a test set a factory).
    IntervalTimer* createClock() const { return clockFactory ? clockFactory() : IntervalTimer::create(); }
    std::function<IntervalTimer*()> clockFactory;

    Timer* getTimer() const { return timer; }
    std::size_t getBindingCount() const { return bindings.size(); }
    bool isStepping() const { return stepping; }

private:
    // Clears the animator's pointers when the interface deletes its components first.
    class UIDeleteNotifier : public Component {
    public:
        UIDeleteNotifier(UserInterface& ui, Animator* animator) : Component(ui), animator(animator) {}
        ~UIDeleteNotifier() override;
        Animator* animator;
    };

    struct Binding {
        AnimatedObject* object;
        Control* control;
        const void* property;
        bool cancelled = false; // its control went during the step: not stepped again
    };

    void onTimer(NotifyEvent::Argument) { step(); }
    void releaseBinding(const Binding& binding);

    std::vector<Binding> pendingBindings;
    bool stepping = false;
    std::vector<Binding> bindings;
    std::vector<AnimatedObject*> pendingRemovals;
    Timer* timer = nullptr;
    UIDeleteNotifier* deleteNotifier = nullptr;
};

// Easing: 0 linear, 1 smoothstep, 2 ease-in, 3 ease-out; t in 0..1.
float applyCurve(int curve, float t);

class Animation : public AnimatedObject {
public:
    Animation(Animator& animator, Control* control, const void* property);
    ~Animation() override;

    Property<int> duration{nullptr, 200};
    Property<int> curve{nullptr, 0};
    // Fired once at the end, with the animation as argument.
    NotifyEvent finished;
    // Fired when the animator lets the animation go, finished or not, just before it is
    // deleted; an owner that keeps a pointer to it clears it here.
    NotifyEvent released;

    void animate() override;
    void release() override;

    Animator& getAnimator() const { return *animator; }

protected:
    // progress 0..1 after easing.
    virtual void apply(float progress) = 0;

    Animator* animator;
    std::unique_ptr<IntervalTimer> clock;
};

class ControlAnimation : public Animation {
public:
    ControlAnimation(Animator& animator, Control& control, const void* property)
        : Animation(animator, &control, property), control(&control) {}

protected:
    Control* control;
};

// The control's opacity from its value at construction to alpha.
class FadeAnimation : public ControlAnimation {
public:
    FadeAnimation(Animator& animator, Control& control, int alpha);

protected:
    void apply(float progress) override;

private:
    int targetAlpha;
    int startAlpha;
};

// The control's position from where it is to target, with an extra smoothstep; its size is kept.
class MoveAnimation : public ControlAnimation {
public:
    MoveAnimation(Animator& animator, Control& control, Point target);
    float getLastProgress() const { return lastProgress; }

protected:
    void apply(float progress) override;

private:
    Point target;
    Point start;
    float lastProgress = 0;
};

// Drives *target from start to end; repaints control (when set) at every step. Bound to the
// control, it also stops with the control's animations (a target that lives in the control).
template <typename V, typename P>
class ValueAnimation : public Animation {
public:
    ValueAnimation(Animator& animator, Control* control, P* target, V start, V end, bool boundToControl = false)
        : Animation(animator, boundToControl ? control : nullptr, target), control(control), startValue(start),
          target(target), endValue(end) {}

protected:
    void apply(float progress) override;

private:
    Control* control;
    V startValue;
    P* target;
    V endValue;
};

extern template class ValueAnimation<int, int>;
extern template class ValueAnimation<int, Property<int>>;
extern template class ValueAnimation<float, Property<float>>;
extern template class ValueAnimation<Color, Property<Color>>;
extern template class ValueAnimation<float, LimitedProperty<float>>;

// Animate a value to end; each returns the new animation, or null when none was needed (no
// animator: the value is set; already there: a running animation of it stops).
ValueAnimation<int, int>* animate(Animator& animator, int& target, int end, Control* control, int duration = 0);
ValueAnimation<int, Property<int>>* animate(Animator* animator, Property<int>& target, int end, Control* control);
ValueAnimation<float, Property<float>>* animate(Animator* animator, Property<float>& target, float end,
                                                Control* control);
ValueAnimation<Color, Property<Color>>* animate(Animator* animator, Property<Color>& target, Color end,
                                                Control* control);
ValueAnimation<float, LimitedProperty<float>>* animate(Animator* animator, LimitedProperty<float>& target, float end,
                                                       Control* control, int duration = 0);
// Fades the control's opacity to alpha (duration when > 0).
FadeAnimation* fade(Animator* animator, Control& control, int alpha, int duration = 0);

// A control that may animate; its animations stop when it goes.
class AnimatedControl : public Control {
public:
    explicit AnimatedControl(UserInterface& ui) : Control(ui) {}
    ~AnimatedControl() override;

    Property<Animator*> animator{nullptr, nullptr};
};

// An int that moves between an off and an on value when the state changes.
struct AnimatedToggle {
    static constexpr int kRepaint = 1;

    Animator* animator = nullptr;
    Control* control = nullptr;
    int flags = 0;
    int offValue = 0;
    int onValue = 255;
    int* target = nullptr;
    bool state = false;

    void set(bool newState);
};

} // namespace gui
