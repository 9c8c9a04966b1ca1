/*
 * Dims the window and redraws registered controls above the dimming, and sizes a dialog to the
 * root's local rectangle. An index from addControl addresses both controls and hitExcluded, while
 * order holds the same indexes in drawing sequence: paint walks it forwards and findControlAt
 * backwards, so the topmost control is hit first. Closing, faded or not, ends in a posted message
 * with code 0, whose handler deletes the overlay.
 */
#include "gui/Dialog.h"

#include "gui/Canvas.h"
#include "gui/RootControl.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

namespace {
constexpr std::uint32_t kAllAnchors = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;
}

Dialog::Dialog(UserInterface& ui) : Control(ui) {
    RootControl* root = ui.getRootControl();
    anchors = kAllAnchors;
    if (root) {
        const Rect& r = root->getLocalRect();
        setBounds(r.left, r.top, r.width(), r.height());
        parent = root;
    }
}

Dialog::~Dialog() { deleteAllChildren(); }

// A fade started by open or close works on this object, so the animator's entry for it is cleared
// before it goes.
Overlay::~Overlay() {
    if (Animator* a = animator.get()) a->setAnimation(nullptr, this, nullptr);
}

// The three containers grow together, which keeps one index valid for all of them. The control
// must not be null, as it is dereferenced for the link.
int Overlay::addControl(Control* control) {
    order.push_back(static_cast<int>(controls.size()));
    controls.push_back(control);
    hitExcluded.push_back(false);
    Component::link(*this, *control);
    return static_cast<int>(controls.size()) - 1;
}

void Overlay::componentDeleted(Component* component) {
    AnimatedControl::componentDeleted(component);
    // The control is being destroyed: its pointer is compared, never followed.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (static_cast<Component*>(controls[i]) != component) continue;
        Control* gone = controls[i];
        const int index = static_cast<int>(i);
        controls.erase(controls.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < hitExcluded.size()) hitExcluded.erase(hitExcluded.begin() + static_cast<std::ptrdiff_t>(i));
        order.erase(std::remove(order.begin(), order.end(), index), order.end());
        // Closes the gap in the numbering. With order {2, 0, 1}, deleting control 1 leaves {2, 0},
        // which becomes {1, 0}. Callers holding a higher index must lower it too; controlRemoved
        // is called once the containers agree again.
        for (int& k : order)
            if (k > index) --k;
        controlRemoved(index, gone);
        invalidate();
        return;
    }
}

void Overlay::drawFirst(int index) {
    const auto at = std::find(order.begin(), order.end(), index);
    if (at == order.end()) return;
    // Moves a single entry: {0, 1, 2} with index 2 becomes {2, 0, 1}.
    std::rotate(order.begin(), at, at + 1);
}

void Overlay::excludeFromHits(int index) {
    if (index >= 0 && index < static_cast<int>(hitExcluded.size())) hitExcluded[static_cast<std::size_t>(index)] = true;
}

void Overlay::open() {
    RootControl* root = ui->getRootControl();
    parent = root;
    if (root) {
        const Rect& r = root->getLocalRect();
        setBounds(r.left, r.top, r.width(), r.height());
    }
    anchors = kAllAnchors;
    if (Animator* a = animator.get()) {
        opacity = 1;
        fade(a, *this, 255, kOpenFadeMs);
    } else {
        opacity = 255;
    }
}

void Overlay::close() {
    if (Animator* a = animator.get()) {
        // Without an animator or a fade, control falls through to hiding at once. In both cases
        // the overlay still exists when close returns.
        if (FadeAnimation* f = fade(a, *this, 0)) {
            f->finished.addListener(this, &Overlay::onClosed);
            return;
        }
    }
    opacity = 0;
    ui->postMessage(this, 0, 0);
}

// Runs inside the fade's own event, so deleting the overlay here would destroy it under its
// caller; the message defers that.
void Overlay::onClosed(NotifyEvent::Argument) { ui->postMessage(this, 0, 0); }

void Overlay::handleMessage(std::int32_t code, std::int32_t data) {
    if (code == 0) {
        // Needs an overlay created with new, and no member may be touched afterwards. Derived
        // classes can't use code 0 for anything else.
        delete this;
        return;
    }
    AnimatedControl::handleMessage(code, data);
}

bool Overlay::isControlHighlighted(int) const { return false; }

void Overlay::paint(Canvas& canvas) {
    canvas.fillRect(getLocalRect(), dimColour);
    for (int index : order) {
        Control* c = controls[static_cast<std::size_t>(index)];
        if (!c->isShowing()) continue;
        // Saved and restored for each control, otherwise the origin shifts would add up from one
        // to the next.
        const Canvas::State saved(canvas);
        const Point offset = c->getRootOffset() - getRootOffset();
        canvas.origin = canvas.origin.get() + offset;
        Rect content;
        c->getContentRect(content);
        // The clip is relative to the origin, so it moves the opposite way. With offset (100, 40),
        // a clip of (0, 0, 800, 600) becomes (-100, -40, 700, 560) and is then cut to the
        // control's content.
        canvas.clip = canvas.clip.get().offset(Point{-offset.x, -offset.y}).clip(content);
        if (!canvas.clip.get().isEmpty()) c->paintHighlighted(canvas, isControlHighlighted(index));
        saved.restore();
    }
}

int Overlay::findControlAt(Point point) const {
    for (std::size_t i = order.size(); i-- > 0;) {
        const int index = order[i];
        Control* c = controls[static_cast<std::size_t>(index)];
        if (static_cast<std::size_t>(index) < hitExcluded.size() && hitExcluded[static_cast<std::size_t>(index)])
            continue;
        if (!c->isShowing() || !c->visible || !c->enabled) continue;
        const Point local = point - c->getRootOffset();
        Rect content;
        c->getContentRect(content);
        if (!c->getLocalRect().contains(local) || !content.contains(local)) continue;
        // Compares alpha scaled by opacity with the threshold, without dividing. Alpha 200 at
        // opacity 128 gives 25600, which misses a threshold of 127 (32385), so the search goes on
        // to the controls beneath.
        if (static_cast<long long>(c->getAlphaAt(local)) * c->opacity.get() >
            static_cast<long long>(c->hitThreshold.get()) * 255)
            return index;
    }
    return -1;
}

Point Overlay::getMarkerPosition(int index) const {
    const Control* c = controls[static_cast<std::size_t>(index)];
    Rect content;
    c->getContentRect(content);
    Point p = Point{(content.left + content.right) / 2, (content.top + content.bottom) / 2} + c->getRootOffset();
    if (static_cast<std::size_t>(index) + 1 < controls.size()) {
        const Control* next = controls[static_cast<std::size_t>(index) + 1];
        const Rect& outer = c->getPosition();
        const Rect& inner = next->getPosition();
        if (next->visible && next->getParent() == c->getParent() && inner.left >= outer.left &&
            inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom) {
            Rect nextContent;
            next->getContentRect(nextContent);
            // The next registered control covers the middle, so the marker drops into the band
            // below it. With content heights 60 and 20 and a shared centre at 30, it moves by 19
            // to 49, about halfway between the inner bottom at 40 and the outer one at 60.
            p.y += (content.height() + nextContent.height()) / 4 - 1;
        }
    }
    return p;
}

} // namespace gui
