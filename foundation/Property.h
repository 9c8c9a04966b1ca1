// Observable values. A property tells its owner, through PropertyOwner::propertyChanged, each time
// its value really changes. Not thread-safe: a property belongs to its owner's thread.
#pragma once
#include <string>
#include <utility>

// Told of every change of the properties that name it as their owner. An owner with several
// properties compares the address it receives with its members.
class PropertyOwner {
public:
    virtual void propertyChanged(const void* property) = 0;

protected:
    ~PropertyOwner() = default;
};

// A value with an owner (which may be null).
template <typename T>
class Property {
public:
    explicit Property(PropertyOwner* owner = nullptr, T initial = T()) : owner(owner), value(std::move(initial)) {}
    Property(const Property&) = delete;

    // Takes only the other property's value; the owner stays.
    Property& operator=(const Property& other) { return assign(other); }
    Property& assign(const Property& other) {
        set(other.value);
        return *this;
    }

    T get() const { return value; }
    operator T() const { return value; }

    // Stores a value that differs from the current one and then tells the owner. Returns the value.
    T set(T newValue) { return store(newValue); }
    T operator=(T newValue) { return store(newValue); }

    PropertyOwner* getOwner() const { return owner; }

private:
    // Both setters hand over their own argument, so it is not moved once more on the way.
    T store(T& newValue) {
        if (newValue == value) return value;
        value = std::move(newValue);
        if (owner) owner->propertyChanged(this);
        return value;
    }

    PropertyOwner* owner;
    T value;
};

// A value kept within [minimum, maximum]. Clamping tests the minimum first: a value that is not
// greater than or equal to it (NaN included) becomes the minimum; otherwise a value above the
// maximum becomes the maximum. Bounds are not reordered, so with minimum > maximum every value
// ends on one of them.
template <typename T>
class LimitedProperty {
public:
    LimitedProperty(PropertyOwner* owner, T initial, T minimum, T maximum)
        : owner(owner), maximum(maximum), minimum(minimum), value(clamp(initial)) {}
    LimitedProperty(const LimitedProperty&) = delete;
    LimitedProperty& operator=(const LimitedProperty& other) {
        set(other.value);
        return *this;
    }

    T get() const { return value; }
    operator T() const { return value; }
    T getMinimum() const { return minimum; }
    T getMaximum() const { return maximum; }

    // Clamps, stores a value that differs and tells the owner. Returns the clamped value.
    T set(T newValue) {
        newValue = clamp(newValue);
        if (newValue == value) return value;
        value = newValue;
        if (owner) owner->propertyChanged(this);
        return value;
    }
    T operator=(T newValue) { return set(newValue); }

    // Stores both bounds as given and tells the owner only if the value had to move.
    void setRange(T newMinimum, T newMaximum) {
        minimum = newMinimum;
        maximum = newMaximum;
        set(value);
    }

    PropertyOwner* getOwner() const { return owner; }

private:
    T clamp(T v) const {
        if (!(v >= minimum)) return minimum;
        if (v > maximum) return maximum;
        return v;
    }

    PropertyOwner* owner;
    T maximum;
    T minimum;
    T value;
};
