/*
 * Drives property changes over time from one frame-synced timer. Each timer tick runs a step,
 * which calls animate on the bound objects; an animation turns its elapsed time into an eased
 * progress and hands it to apply, which writes the property. Bindings are keyed by the property's
 * address, so a new animation of a property ousts the running one. Changes asked for during a step
 * are queued and replayed after it. The animator ends an object's life through release, where an
 * animation deletes itself, so callers hold the returned pointers only until released fires.
 */
#include "gui/Animation.h"

#include "gui/Timer.h"
#include "gui/UserInterface.h"

#include <algorithm>
#include <cmath>

namespace gui {

// ---- animator

Animator::UIDeleteNotifier::~UIDeleteNotifier() {
    // Null when ~Animator deletes the notifier itself. Otherwise both pointers are dropped here,
    // so that ~Animator does not delete them a second time and propertyChanged stops at its timer
    // check.
    if (animator) {
        animator->timer = nullptr;
        animator->deleteNotifier = nullptr;
    }
}

Animator::Animator(UserInterface& ui) {
    deleteNotifier = new UIDeleteNotifier(ui, this);
    timer = ui.createTimer();
    if (timer) {
        // Matches the default rate of 10 steps per second. The timer is started later, when
        // propertyChanged sees running change.
        timer->interval = 100;
        timer->frameSynced = true;
        timer->tick.setHandler(NotifyEvent::createHandler(this, &Animator::onTimer));
    }
}

Animator::~Animator() {
    if (deleteNotifier) {
        // Cut the back link first: the notifier's destructor would otherwise null timer, and the
        // delete below would free nothing.
        deleteNotifier->animator = nullptr;
        delete deleteNotifier;
    }
    delete timer;
    // Releasing runs released handlers, which may call back into the animator; walking a local
    // list keeps such calls from disturbing the loop.
    std::vector<Binding> held;
    held.swap(bindings);
    for (const Binding& b : held) b.object->release();
}

void Animator::propertyChanged(const void* property) {
    if (property != &running && property != &rate) return;
    if (!timer) return;
    // Integer milliseconds: a rate of 60 gives 16. A rate of 0 or less counts as 1, which avoids a
    // division by zero and gives 1000.
    const int interval = 1000 / std::max(1, rate.get());
    if (timer->interval != interval) timer->interval = interval;
    timer->running = running.get();
}

void Animator::releaseBinding(const Binding& binding) { binding.object->release(); }

void Animator::setAnimation(AnimatedObject* object, Control* control, const void* property) {
    // The request is queued as it came and replayed through this same function. Replay keeps the
    // request order, so a later stop for a control also drops an animation queued earlier for it.
    if (stepping) {
        pendingBindings.push_back({object, control, property});
        // A control that goes during the step must not be animated after it.
        if (!object && control)
            for (Binding& b : bindings)
                if (b.control == control) b.cancelled = true;
        return;
    }
    if (property) {
        auto it = std::find_if(bindings.begin(), bindings.end(), [&](const Binding& b) { return b.property == property; });
        if (it != bindings.end()) {
            // Copied because erase invalidates the iterator, and erased before the release because
            // that deletes the object and may call back in here.
            Binding old = *it;
            bindings.erase(it);
            old.control = nullptr;
            releaseBinding(old);
        }
    }
    // A control passed with an object is just recorded in the binding; it stops the control's
    // animations only when object is null.
    if (object) {
        bindings.push_back({object, control, property});
        return;
    }
    if (control) {
        // Collected first and released afterwards, so that handlers run by release find a list
        // without these bindings and cannot upset the walk.
        std::vector<Binding> dropped;
        for (std::size_t i = 0; i < bindings.size();) {
            if (bindings[i].control == control) {
                dropped.push_back(bindings[i]);
                // The last binding fills the gap, so i stays put to test it too. For controls A,
                // B, A and a stop of A, the list becomes A, B, then B.
                bindings[i] = bindings.back();
                bindings.pop_back();
            } else {
                ++i;
            }
        }
        for (Binding& b : dropped) {
            b.control = nullptr;
            releaseBinding(b);
        }
    }
}

void Animator::removeAnimation(AnimatedObject* object) {
    if (stepping) {
        pendingRemovals.push_back(object);
        return;
    }
    // Takes out every binding of the object, since the single release below may delete it.
    const auto end = std::remove_if(bindings.begin(), bindings.end(), [&](const Binding& b) { return b.object == object; });
    // An object that is no longer bound may already be deleted, so it is compared by address and
    // not touched.
    if (end == bindings.end()) return;
    bindings.erase(end, bindings.end());
    object->release();
}

void Animator::step() {
    // Set before tick fires, so that changes made by its handlers are queued too; an animation
    // started there gets its first step next time.
    stepping = true;
    tick.notify(reinterpret_cast<NotifyEvent::Argument>(this));
    // The list holds still during the walk: every change is queued.
    for (std::size_t i = 0; i < bindings.size(); ++i)
        if (!bindings[i].cancelled) bindings[i].object->animate();
    // Must be cleared before the replay below, or the replayed calls would queue themselves again.
    stepping = false;
    std::vector<AnimatedObject*> removals;
    removals.swap(pendingRemovals);
    for (AnimatedObject* o : removals) removeAnimation(o);
    std::vector<Binding> pending;
    pending.swap(pendingBindings);
    for (const Binding& b : pending) setAnimation(b.object, b.control, b.property);
}

// ---- animations

float applyCurve(int curve, float t) {
    constexpr float kScale = 1.0262725f; // 1 / (1 - 0.4^4)
    switch (curve) {
    case 1:
        return t * t * (3 - 2 * t);
    case 2:
        // Subtracting 0.4^4 makes t = 0 give 0, and the scale brings t = 1 back to 1. Halfway,
        // 0.7^4 = 0.2401 gives about 0.22, a slow start.
        return (std::pow(0.4f + 0.6f * t, 4.0f) - 0.0256f) * kScale;
    case 3:
        // Case 2 mirrored in both time and value: halfway gives about 0.78.
        return 1 - (std::pow(0.4f + 0.6f * (1 - t), 4.0f) - 0.0256f) * kScale;
    default:
        return t;
    }
}

Animation::Animation(Animator& animator, Control* control, const void* property)
    : animator(&animator), clock(animator.createClock()) {
    // Stores or queues just the address, so the derived part need not be built yet. From here
    // release deletes the object, so it must be created with new.
    animator.setAnimation(this, control, property);
}

Animation::~Animation() = default;

void Animation::animate() {
    // Duration is read at each step, so it may be set after construction. 50 ms of 200 gives 0.25,
    // and a duration of 0 counts as 1 ms.
    const float t = static_cast<float>(clock->getElapsedMs()) / static_cast<float>(std::max(1, duration.get()));
    // The curve is skipped at the end, so the last apply gets exactly 1 however late the step
    // comes.
    if (t >= 1.0f) {
        apply(1.0f);
        finished.notify(reinterpret_cast<NotifyEvent::Argument>(this));
        // Within a step the removal is queued; called outside one, it deletes this object at once,
        // so nothing may follow but the return.
        animator->removeAnimation(this);
        return;
    }
    apply(applyCurve(curve, t));
}

void Animation::release() {
    released.notify(reinterpret_cast<NotifyEvent::Argument>(this));
    delete this;
}

FadeAnimation::FadeAnimation(Animator& animator, Control& control, int alpha)
    : ControlAnimation(animator, control, &control.opacity), targetAlpha(alpha), startAlpha(control.opacity) {}

void FadeAnimation::apply(float progress) {
    // The cast truncates the change towards zero: 255 to 0 at half progress gives 255 - 127 = 128.
    // Progress 1 lands exactly on the target.
    const int value = startAlpha + static_cast<int>(static_cast<float>(targetAlpha - startAlpha) * progress);
    if (control->opacity != value) control->opacity = value;
}

MoveAnimation::MoveAnimation(Animator& animator, Control& control, Point target)
    : ControlAnimation(animator, control, &control.bounds), target(target),
      start(control.getPosition().topLeft()) {}

void MoveAnimation::apply(float progress) {
    const float e = progress * progress * (3 - 2 * progress);
    const int x = start.x + static_cast<int>(static_cast<float>(target.x - start.x) * e);
    const int y = start.y + static_cast<int>(static_cast<float>(target.y - start.y) * e);
    // The size is read at each step, so a resize during the move is kept.
    control->setBounds(x, y, control->getWidth(), control->getHeight());
    lastProgress = progress;
}

namespace {

int mix(int a, int b, float p) { return a + static_cast<int>(static_cast<float>(b - a) * p); }
float mix(float a, float b, float p) { return a + (b - a) * p; }

void write(int& target, int start, int end, float p) { target = mix(start, end, p); }
void write(Property<int>& target, int start, int end, float p) {
    const int v = mix(start, end, p);
    if (target != v) target = v;
}
void write(Property<float>& target, float start, float end, float p) {
    const float v = mix(start, end, p);
    if (target != v) target = v;
}
void write(Property<Color>& target, Color start, Color end, float p) {
    // The channels promote to int and pick the int mix. With p in 0..1 each result lies between
    // its two ends, so the cast back cannot wrap.
    const Color v(static_cast<std::uint8_t>(mix(start.r, end.r, p)), static_cast<std::uint8_t>(mix(start.g, end.g, p)),
                  static_cast<std::uint8_t>(mix(start.b, end.b, p)), static_cast<std::uint8_t>(mix(start.a, end.a, p)));
    if (target.get() != v) target = v;
}
void write(LimitedProperty<float>& target, float start, float end, float p) {
    // An end beyond the limit is reached early and then held: 0 to 2 with maximum 1 stays at 1
    // from p = 0.5.
    const float v = std::clamp(mix(start, end, p), target.getMinimum(), target.getMaximum());
    if (target != v) target = v;
}

template <typename V, typename P>
ValueAnimation<V, P>* startValueAnimation(Animator& animator, P& target, V current, V end, Control* control,
                                          int duration) {
    // The binding records no control here, so the animation is stopped through its target's
    // address; control serves for the repaints.
    auto* a = new ValueAnimation<V, P>(animator, control, &target, current, end);
    a->duration = duration;
    return a;
}

} // namespace

template <typename V, typename P>
void ValueAnimation<V, P>::apply(float progress) {
    write(*target, startValue, endValue, progress);
    if (control) control->invalidate(control->getLocalRect());
}

// apply is defined in this file alone, so a new pair of types needs an instantiation here and an
// extern declaration in the header.
template class ValueAnimation<int, int>;
template class ValueAnimation<int, Property<int>>;
template class ValueAnimation<float, Property<float>>;
template class ValueAnimation<Color, Property<Color>>;
template class ValueAnimation<float, LimitedProperty<float>>;

ValueAnimation<int, int>* animate(Animator& animator, int& target, int end, Control* control, int duration) {
    if (target == end) {
        // A running animation may just be passing through end, and would carry the value on if it
        // were not stopped.
        animator.setAnimation(nullptr, nullptr, &target);
        return nullptr;
    }
    return startValueAnimation<int, int>(animator, target, target, end, control, duration > 0 ? duration : 200);
}

namespace {

// The variants of a plain property: set at once without an animator, nothing at the end value.
template <typename V, typename P>
ValueAnimation<V, P>* animateProperty(Animator* animator, P& target, V end, Control* control, int duration) {
    if (!animator) {
        target = end;
        return nullptr;
    }
    if (target.get() == end) {
        animator->setAnimation(nullptr, nullptr, &target);
        return nullptr;
    }
    return startValueAnimation<V, P>(*animator, target, target.get(), end, control, duration);
}

} // namespace

ValueAnimation<int, Property<int>>* animate(Animator* animator, Property<int>& target, int end, Control* control) {
    return animateProperty<int, Property<int>>(animator, target, end, control, 200);
}

ValueAnimation<float, Property<float>>* animate(Animator* animator, Property<float>& target, float end,
                                                Control* control) {
    return animateProperty<float, Property<float>>(animator, target, end, control, 250);
}

ValueAnimation<Color, Property<Color>>* animate(Animator* animator, Property<Color>& target, Color end,
                                                Control* control) {
    return animateProperty<Color, Property<Color>>(animator, target, end, control, 250);
}

ValueAnimation<float, LimitedProperty<float>>* animate(Animator* animator, LimitedProperty<float>& target, float end,
                                                       Control* control, int duration) {
    if (!animator) {
        target = std::clamp(end, target.getMinimum(), target.getMaximum());
        return nullptr;
    }
    if (target == end) {
        animator->setAnimation(nullptr, nullptr, &target);
        return nullptr;
    }
    return startValueAnimation<float, LimitedProperty<float>>(*animator, target, target.get(), end, control,
                                                              duration > 0 ? duration : 200);
}

FadeAnimation* fade(Animator* animator, Control& control, int alpha, int duration) {
    if (!animator) {
        control.opacity = alpha;
        return nullptr;
    }
    if (control.opacity == alpha) {
        animator->setAnimation(nullptr, nullptr, &control.opacity);
        return nullptr;
    }
    auto* a = new FadeAnimation(*animator, control, alpha);
    if (duration > 0) a->duration = duration;
    return a;
}

AnimatedControl::~AnimatedControl() {
    // Inside a step this flags the control's bindings at once, so they are not animated again, and
    // releases them after it.
    if (Animator* a = animator.get()) a->setAnimation(nullptr, this, nullptr);
}

void AnimatedToggle::set(bool newState) {
    if (newState == state) return;
    state = newState;
    const int value = state ? onValue : offValue;
    if (!animator) {
        *target = value;
        return;
    }
    // Starts from the current value, so a toggle reversed at 100 runs back from 100. The same
    // target address makes it replace the running animation.
    animate(*animator, *target, value, (flags & kRepaint) ? control : nullptr);
}

} // namespace gui
