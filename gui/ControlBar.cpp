/*
 * Lays visible children out in a row and shares spare width among the flexible ones by weight.
 * Property, child and resize events move nothing at once: they set a pending flag and request an
 * update, and the next update runs one layout for all of them. While children are being placed, a
 * depth counter stops their bounds events from asking for another layout.
 */
#include "gui/ControlBar.h"

#include <algorithm>
#include <vector>

namespace gui {

// A width set from outside becomes the new base; layout, which resizes the control too, puts the
// old base back.
void FlexibleControl::onResized() {
    Control::onResized();
    Rect content;
    getContentRect(content);
    baseWidth = content.width();
}

ControlBar::ControlBar(UserInterface& ui) : AnimatedControl(ui) { pointerFlags = 2; }

ControlBar::~ControlBar() { deleteAllChildren(); }

void ControlBar::scheduleLayout() {
    layoutPending = true;
    requestUpdate();
}

// verticalAlignment is built without an owner and notifies nobody, so a new value shows only once
// something else causes a layout.
void ControlBar::propertyChanged(const void* property) {
    Control::propertyChanged(property);
    if (property == &horizontalAlignment || property == &fitToContent || property == &margin || property == &spacing)
        scheduleLayout();
}

void ControlBar::onChildEvent(Control* child, int code) {
    Control::onChildEvent(child, code);
    if (layoutDepth == 0 &&
        (code == ChildAdded || code == ChildRemoved || code == ChildVisibility || code == ChildBounds))
        scheduleLayout();
}

void ControlBar::onResized() {
    Control::onResized();
    // A fitting bar is resized by its own layout, so reacting here would make the layout trigger
    // itself.
    if (!fitToContent) scheduleLayout();
}

void ControlBar::update() {
    if (layoutPending) {
        layout();
        layoutDone.notify(reinterpret_cast<NotifyEvent::Argument>(this));
        // Cleared last, so a request raised during the layout or by a layoutDone handler starts no
        // second pass.
        layoutPending = false;
    }
    Control::update();
}

void ControlBar::layout() {
    struct Flexible {
        FlexibleControl* control;
        int weight;
        int extra;
    };
    std::vector<Flexible> flexibles;
    const auto contentOf = [](Control* c) {
        Rect r;
        c->getContentRect(r);
        return r;
    };
    Rect content;
    getContentRect(content);
    const int barWidth = content.width(), barHeight = content.height();
    int total = 2 * margin, maxHeight = 0;
    // A fitting, top-aligned row needs no totals beforehand; its flexible children keep their
    // current width.
    const bool measure = !(fitToContent && verticalAlignment == 0);
    if (measure) {
        int totalWeight = 0;
        for (std::size_t k = 0; k < children.size(); ++k) {
            Control* child = children[k];
            if (!child->visible) continue;
            if (k > 0) total += spacing;
            if (auto* flexible = dynamic_cast<FlexibleControl*>(child)) {
                flexibles.push_back({flexible, std::max(0, flexible->weight.get()), 0});
                totalWeight += flexibles.back().weight;
                total += flexible->baseWidth;
            } else {
                total += contentOf(child).width();
            }
            maxHeight = std::max(maxHeight, contentOf(child).height());
        }
        // Hand the free width out by weight until the row fills the bar or nobody can take more.
        int free = barWidth - total;
        // Negative free width shrinks the row. With 200 free and weights 1 and 3, the shares are 1
        // * 200 / 4 = 50, then 3 * 150 / 3 = 150; dividing what is left by the weight left loses
        // no pixel to rounding. A control whose width stops changing drops out, and the next pass
        // offers the rest to the others.
        while (free != 0 && totalWeight > 0) {
            int remainingWeight = totalWeight;
            for (Flexible& f : flexibles) {
                if (f.weight <= 0) continue;
                const int share = static_cast<int>(static_cast<long long>(f.weight) * free / remainingWeight);
                free -= share;
                remainingWeight -= f.weight;
                const int base = f.control->baseWidth;
                int width = std::max(f.extra + base + share, f.control->minWidth.get());
                if (f.control->maxWidth > 0) width = std::min(width, f.control->maxWidth.get());
                const int extra = width - base;
                if (extra != f.extra) {
                    total += extra - f.extra;
                    f.extra = extra;
                } else {
                    totalWeight -= f.weight;
                    f.weight = 0; // saturated
                }
            }
            free = barWidth - total;
        }
    }
    int x;
    if (fitToContent || horizontalAlignment == 0)
        x = margin;
    else if (horizontalAlignment == 1)
        x = (barWidth - total) / 2;
    else
        x = barWidth - total;
    // Centred in a bar 40 high with a tallest child of 30, the row starts at 5, and a child of 20
    // lands at 5 + 5 = 10.
    int offset = 0;
    if (verticalAlignment != 0 && !fitToContent)
        offset = verticalAlignment == 1 ? (barHeight - maxHeight) / 2 : barHeight - maxHeight;

    ++layoutDepth;
    std::size_t nextFlexible = 0;
    for (std::size_t k = 0; k < children.size(); ++k) {
        Control* child = children[k];
        if (!child->visible) continue;
        if (k > 0) x += spacing;
        if (auto* flexible = dynamic_cast<FlexibleControl*>(child); flexible && measure) {
            // The index matches only while both loops skip the same hidden children in the same
            // order.
            const Flexible& f = flexibles[nextFlexible++];
            const int base = flexible->baseWidth;
            flexible->setSize(base + f.extra, flexible->getHeight());
            flexible->baseWidth = base;
        }
        const Rect own = contentOf(child);
        const int width = own.width(), height = own.height();
        int y = offset;
        if (verticalAlignment == 1)
            y += (maxHeight - height) / 2;
        else if (verticalAlignment != 0)
            y += maxHeight - height;
        child->setBounds(x, y, width, height);
        x += width;
        // When measuring was skipped, the height for the fitting bar is gathered here.
        maxHeight = std::max(maxHeight, height);
    }
    --layoutDepth;
    if (fitToContent) {
        const Rect& at = getPosition();
        setBounds(at.left, at.top, x + margin, maxHeight);
    }
}

} // namespace gui
