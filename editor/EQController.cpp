// EQController: set-up, hit tests, the mouse state machine, selection, creating, deleting and
// splitting bands, the right-click menu.
#include "editor/EQController.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "equaliser/EQBandDesign.h"
#include "equaliser/EQParameterSet.h"
#include "equaliser/OrvellaPlugin.h"
#include "foundation/ValueText.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/Menu.h"
#include "gui/RootControl.h"
#include "gui/Timer.h"
#include "gui/UserInterface.h"
#include "window/GenericPluginInterface.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

namespace {
// Reach in pixels of a press on a handle, used when hitTestHandles() gets radius 0. Hovering and
// the wheel pass 100 instead.
constexpr int kHandleRadius = 10;
// A press stays a click until the pointer has moved this many pixels on at least one axis.
constexpr int kDragThreshold = 5;
// A press held longer than this before it moves starts its drag from the current pointer position;
// see onMouseDrag().
constexpr uint32_t kReanchorMs = 300;
// The position in this list is the item's tag and its index in menuItems. prepareContextMenu() and
// onMenuItem() use those numbers directly (0 Disable, 5 Split, 6 Delete), so a change of order
// here must be made there too.
const char* const kMenuTexts[] = {"Disable", "Shape", "Slope", "Stereo Placement", "-", "Split", "Delete"};
} // namespace

EQController::EQController(GenericPluginInterface& window)
    : window::FrequencyGainDisplay(window), window(window),
      selectionConnection(this, &selectionUpdate, static_cast<const void*>(this)),
      centreConnection(this, &centreUpdate, static_cast<const void*>(this)) {
    selectionUpdate.setHandler(NotifyEvent::createHandler(this, &EQController::onSelectionUpdate));
    centreUpdate.setHandler(NotifyEvent::createHandler(this, &EQController::onCentreUpdate));
    gui::UserInterface& ui = window.getUserInterface();
    scaleEnabled = true;
    for (int k = 0; k < 3; ++k) sumCurves.push_back(std::make_unique<ResultCurve>(*this, k));
    // A timer that cannot be created stays null, and the code that starts or stops these timers
    // checks for that. Interval 0 leaves the timer's own value in place: clickTimer gets its
    // interval in onMouseUp().
    auto makeTimer = [&](int interval, void (EQController::*handler)(NotifyEvent::Argument)) {
        gui::Timer* t = ui.createTimer();
        if (!t) return t;
        if (interval > 0) t->interval = interval;
        t->tick.setHandler(NotifyEvent::createHandler(this, handler));
        return t;
    };
    fadeTimer = makeTimer(2000, &EQController::onFadeTimer);
    grabTimer = makeTimer(1000, &EQController::onGrabTimer);
    highlightTimer = makeTimer(500, &EQController::onHighlightTimer);
    clickTimer = makeTimer(0, &EQController::onClickTimer);
    // Times presses for the double-click wait and the drag start. It follows the animator's clock
    // when the window has an animator.
    pressTimer.reset(window.getAnimator() ? window.getAnimator()->createClock() : IntervalTimer::create());
    // The readout floats over the window; whichever of the two goes first tells the other.
    valueDisplay = new EQParameterValueDisplay(window, *this);
    valueDisplay->parent = ui.getRootControl();
    gui::Component::link(*this, *valueDisplay);
    grabMarkerBitmap.reset(ui.createBitmap());
    soloBorderBitmap.reset(ui.createBitmap());
    contextMenu.reset(ui.createPopupMenu());
    for (const char* text : kMenuTexts) {
        if (std::string(text) == gui::MenuItem::kSeparatorText) {
            // The separator takes a null slot so that the items after it keep index and tag equal:
            // Split is 5 and Delete is 6.
            menuItems.push_back(nullptr);
            contextMenu->addSeparator();
            continue;
        }
        auto* item = new gui::MenuItem(text);
        item->tag = int(menuItems.size());
        item->selected.setHandler(NotifyEvent::createHandler(this, &EQController::onMenuItem));
        menuItems.push_back(contextMenu->addItem(item));
    }
    // One flag per band, indexed by band number in onMouseDown() and in the rubber band.
    selectionAtPress.assign(kBandCount, false);
    buildFrequencyTable();
}

EQController::~EQController() {
    // The animations write into members of this object, so they are taken off the animator before
    // those members go.
    if (gui::Animator* a = animator()) {
        a->setAnimation(nullptr, nullptr, &idleAlpha);
        a->setAnimation(nullptr, nullptr, &soloAlpha);
        a->setAnimation(nullptr, nullptr, &grabAlpha);
        a->setAnimation(nullptr, nullptr, &matchAlpha);
    }
    for (gui::Timer* t : {fadeTimer, grabTimer, highlightTimer, clickTimer}) delete t;
    contextMenu.reset();
    // The display may have been deleted before this object. componentDeleted() has then set the
    // pointer to null, and deleting null does nothing.
    delete valueDisplay;
    valueDisplay = nullptr;
    curves.clear();
    sumCurves.clear();
}

gui::Animator* EQController::animator() const { return window.getAnimator(); }

bool EQController::isMidiLearnOpen() const { return window.midiLearnActive || window.getMidiLearnOverlay(); }

bool EQController::isStereo() const { return window.getModel() && window.getModel()->getChannelCount() == 2; }

// The index given here is the curve's position in the list, which also serves as the band number
// in the model.
void EQController::addCurve(Curve* c) {
    c->index = int(curves.size());
    curves.emplace_back(c);
    invalidate();
}

void EQController::linkModel(OrvellaPlugin& m) {
    model = &m;
    // Starts at the number of curves already present, so a second call does not add duplicates;
    // curves made earlier keep the parameters they were linked to.
    for (int b = int(curves.size()); b < kBandCount; ++b) {
        auto* c = new Curve(*this);
        addCurve(c);
        if (EQParameterSet* set = m.getBand(b)) c->linkBand(*set);
    }
    soloParameter = &m.globals.soloBand;
}

void EQController::setImages() {
    gui::Bitmap* labels[4] = {window.getImage(2), window.getImage(3), window.getImage(4), window.getImage(5)};
    setImages(window.getImage(0), window.getImage(1), labels, window.getImage(8));
}

void EQController::setImages(gui::Bitmap* curvePeak, gui::Bitmap* curveSelect, gui::Bitmap* const labels[4],
                             gui::Bitmap* soloBorder) {
    peakImage = curvePeak;
    selectImage = curveSelect;
    images[0] = curvePeak;
    images[1] = curveSelect;
    for (int k = 0; k < 4; ++k) images[k + 2] = labelImages[k] = labels[k];
    soloBorderImage = soloBorder;
    // The flipped border and the white grab marker are derived once here and have to be made again
    // whenever the source images change.
    if (soloBorder) soloBorderBitmap->copyFlipped(*soloBorder, 1);
    if (curvePeak) grabMarkerBitmap->colorize(*curvePeak, gui::Color(255, 255, 255, 255), 1);
    for (auto& c : curves) {
        // Each curve caches handle bitmaps made from these images, so the cache is marked stale
        // before it is refreshed.
        c->handleBitmapsValid = false;
        c->refreshHandleBitmaps();
    }
    for (auto& s : sumCurves) s->markerValid = false;
    invalidate();
}

GainAxis EQController::gainAxis() const {
    // Uses shownRange, not gainRange, so rows follow the range on screen while it is still moving
    // towards its target.
    return GainAxis::make(getHeight(), margin, plotTopInset, gainBottomInset, scaleHeight, shownRange);
}

FrequencyAxis EQController::frequencyAxis() const {
    FrequencyAxis a;
    a.low = lowFrequency;
    a.high = highFrequency;
    a.margin = margin;
    a.width = getWidth();
    return a;
}

gui::Rect EQController::plotRect() const {
    // The frequency scale takes the bottom scaleHeight pixels. A control lower than that gets an
    // empty rectangle instead of a negative height.
    return gui::Rect{0, 0, getWidth(), std::max(0, getHeight() - scaleHeight)};
}

bool EQController::isRangeAnimating() const { return std::fabs(gainRange - shownRange) > 1.1920929e-7f; }

void EQController::getContentRect(gui::Rect& out) const {
    window::FrequencyGainDisplay::getContentRect(out);
    // The overlay leaves the scales below the gain area free.
    if (isMidiLearnOpen()) out.bottom = std::min(out.bottom, int(gainAxis().row(-gainRange)));
}

// ---- hit tests

int EQController::hitTestHandles(gui::Point point, int radius) {
    // While the spectrum is grabbed, handles do not react, so the pointer can move along the
    // spectrum freely.
    if (grabMode == 2) return -1;
    float best = float(radius == 0 ? kHandleRadius : radius);
    int result = -1;
    gui::Rect content;
    getContentRect(content);
    auto test = [&](int b, int cx, int cy) {
        const float d = std::hypot(float(point.x - cx), float(point.y - cy));
        // Each hit shrinks the reach, so the nearest handle wins: with handles 6 and 4 pixels
        // away, the second is returned. At equal distance the later band wins, because the
        // comparison includes equality.
        if (d <= best) {
            best = d;
            result = b;
        }
    };
    for (int b = 0; b < curveCount(); ++b) {
        Curve& c = curve(b);
        if (!c.isInUse()) continue;
        c.updateLayout();
        // A handle that lies wholly outside the visible content cannot be picked.
        if (c.handleRect().clip(content).isEmpty()) continue;
        test(b, c.handleX, c.handleY);
        // On a stereo model a band limited to one side has a second target 10 pixels to the left
        // or right of its centre, which widens its clickable area towards that side.
        if (isStereo()) {
            if (c.placement() == StereoPlacement::LeftOrMid) test(b, c.handleX - 10, c.handleY);
            else if (c.placement() == StereoPlacement::RightOrSide) test(b, c.handleX + 10, c.handleY);
        }
    }
    return result;
}

int EQController::hitTestSumCurves(gui::Point point) {
    if (grabMode == 2) return -1;
    // Handles have priority: within 10 pixels of one, no sum curve is reported.
    if (hitTestHandles(point, kHandleRadius) != -1) return -1;
    // Searched from 2 down to 0, so where curves overlap the one with the higher index is
    // returned.
    for (int k = 2; k >= 0; --k) {
        ResultCurve& s = sumCurve(k);
        // The points must be up to date before pointCount() and valueAt() are read.
        s.computeSum();
        if (point.x < 0 || point.x >= s.pointCount()) continue;
        if (s.visibility() == 0) continue;
        // valueAt() gives a row, so this accepts a pointer less than 7 pixels above or below the
        // curve.
        if (std::fabs(s.valueAt(point.x) - float(point.y)) < 7.0f) return k;
    }
    return -1;
}

// ---- selection

int EQController::findFreeBand() const {
    // A curve whose parameters are not all linked is passed over even when it is not in use. The
    // result is the lowest free number, or -1.
    for (int b = 0; b < curveCount(); ++b)
        if (curve(b).allParametersSet && !curve(b).isInUse()) return b;
    return -1;
}

void EQController::selectOnlyFocused() {
    auto lock = createLock();
    // With no focused band, selectedBand is -1 and this clears the whole selection.
    for (int b = 0; b < curveCount(); ++b) curve(b).selected = (b == selectedBand);
}

void EQController::focusLargestGainBand(int exclude) {
    int best = -1;
    // Starting below zero lets a band at gain 0 qualify. The size of the gain counts, not its
    // sign: of -6 and +4, the band at -6 gets the focus. Equal sizes keep the lower band number.
    float bestGain = -1.0f;
    for (int b = 0; b < curveCount(); ++b) {
        const Curve& c = curve(b);
        if (b == exclude || !c.selected || !c.isInUse() || !c.hasGain()) continue;
        if (std::fabs(c.values[Gain]) > bestGain) {
            bestGain = std::fabs(c.values[Gain]);
            best = b;
        }
    }
    // Without a candidate the focus stays where it was, even if it is on the excluded band.
    if (best != -1) selectedBand = best;
}

void EQController::selectRange(int band) {
    if (anchorBand == -1 || band < 0 || band >= curveCount()) return;
    auto lock = createLock();
    // Selected before it gets the focus, because propertyChanged() reduces the selection to the
    // focused band when that band is not yet selected.
    curve(band).selected = true;
    selectedBand = band;
    curve(anchorBand).updateLayout();
    curve(band).updateLayout();
    const int a = curve(anchorBand).handleX, e = curve(band).handleX;
    const int lo = std::min(a, e), hi = std::max(a, e);
    for (int b = 0; b < curveCount(); ++b) {
        Curve& c = curve(b);
        if (!c.isInUse()) continue;
        c.updateLayout();
        // The range goes by handle position, not band number, and replaces the old selection:
        // bands in use outside the two handles are deselected.
        c.selected = c.handleX >= lo && c.handleX <= hi;
    }
    focusLargestGainBand(-1);
}

void EQController::selectAdjacentBand(bool forward) {
    std::vector<int> list;
    getSortedBands(list);
    if (list.empty()) return;
    // With one band or no focus there is no neighbour to step to, so the focus goes to the lowest
    // or highest band in frequency.
    if (list.size() < 2 || selectedBand < 0) {
        selectedBand = forward ? list.front() : list.back();
        return;
    }
    auto it = std::find(list.begin(), list.end(), selectedBand.get());
    if (it == list.end()) {
        selectedBand = forward ? list.front() : list.back();
        return;
    }
    // Puts the focused band first, so the next band is at index 1 and the previous one at the end,
    // with wrap-around. For the order 4, 1, 7 with focus on 7 the list becomes 7, 4, 1: forward
    // gives 4 and backward gives 1.
    std::rotate(list.begin(), it, list.end());
    auto lock = createLock();
    selectedBand = forward ? list[1] : list.back();
    selectOnlyFocused();
}

void EQController::getSortedBands(std::vector<int>& out) const {
    out.resize(curves.size());
    std::iota(out.begin(), out.end(), 0);
    // Bands in use come first, by ascending frequency, and bands at the same frequency stay in
    // number order. Unused bands compare as equal and gather at the end, where the loop below
    // removes them.
    std::stable_sort(out.begin(), out.end(), [this](int a, int b) {
        const Curve &ca = curve(a), &cb = curve(b);
        if (ca.isInUse() != cb.isInUse()) return ca.isInUse();
        if (!ca.isInUse()) return false;
        return ca.values[Frequency] < cb.values[Frequency];
    });
    while (!out.empty() && !curve(out.back()).isInUse()) out.pop_back();
}

int EQController::countSelectedBands() const {
    int n = 0;
    // The selected flag alone is not enough, since a band that is no longer in use may still carry
    // it.
    for (const auto& c : curves) n += c->selected && c->isInUse();
    return n;
}

int EQController::countBandsInUse(std::optional<StereoPlacement> placement) const {
    int n = 0;
    // Without a placement every band in use is counted.
    for (const auto& c : curves) n += c->isInUse() && (!placement || c->placement() == *placement);
    return n;
}

float EQController::maxSelectedDragGain() const {
    float m = 0.0f;
    for (const auto& c : curves)
        if (c->selected && c->isInUse()) m = std::max(m, std::fabs(c->getDragGain()));
    return m;
}

void EQController::setHoveredBand(int band) {
    // Only a real change moves the hover flags, but the part below runs on each call, so the
    // readout keeps following a band while the pointer moves near it.
    if (band != hoveredBand) {
        if (hoveredBand >= 0 && hoveredBand < curveCount()) curve(hoveredBand).hovered = false;
        if (band >= 0 && band < curveCount()) curve(band).hovered = true;
        hoveredBand = band;
    }
    if (band != -1) {
        GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings();
        // The readout appears unless the shared settings turn it off or MIDI learn is active.
        // Without shared settings it counts as turned on.
        if ((!shared || shared->showComponentDisplays) && !window.midiLearnActive) {
            showBandValues(band);
            if (valueDisplayShown && valueDisplay) {
                curve(band).fillValueDisplay(*valueDisplay);
                valueDisplay->refresh(true);
            }
        }
    } else {
        showBandValues(-1);
    }
}

void EQController::clearHoveredBand() {
    if (hoveredBand >= 0 && hoveredBand < curveCount()) curve(hoveredBand).hovered = false;
    hoveredBand = -1;
    showBandValues(-1);
}

void EQController::setSelectedBandsParameter(int parameter, float value) {
    // Every selected band gets the same absolute value through the window's edit notice; bands
    // without that parameter are skipped.
    for (auto& c : curves)
        if (c->selected && c->isInUse() && c->parameters[parameter])
            window.notifyParameterEdit(1, c->parameters[parameter]->getIndex(), value);
}

// Derives Q from the log2 distance to the nearest band that shares the placement or is stereo. A
// neighbour 0.5 away gives 1.5 / 0.5 = 3; one 2 away gives 0.75, raised to 1. With no neighbour
// the distance stays 1000 and the result is 1, and the 0.1 floor prevents a division by zero for
// bands at the same spot.
float EQController::fitQToNeighbours(int x, StereoPlacement placement) const {
    const float f = log2AtX(float(x));
    float d = 1000.0f;
    for (const auto& c : curves) {
        if (!c->isInUse() || (c->placement() != placement && c->placement() != StereoPlacement::Stereo)) continue;
        d = std::min(d, std::fabs(f - log2AtX(float(c->handleX))));
    }
    return std::clamp(1.5f / std::max(d, 0.1f), 1.0f, 5.0f);
}

// ---- creating, deleting, splitting

int EQController::createBandAt(gui::Point point, int origin, std::optional<StereoPlacement> placement) {
    const int b = findFreeBand();
    if (b == -1) return -1;
    GenericPlugin* m = window.getModel();
    m->beginUpdate();
    // Clears a flag left from earlier use. If it stayed set, giving the new band the focus would
    // not deselect the other bands.
    curve(b).selected = false;
    curve(b).initAt(point, origin, placement);
    m->endUpdate();
    for (auto& s : sumCurves) s->hovered = false;
    // A band pulled from a sum curve goes straight into a drag, and onMouseUp() adds one undo step
    // for creation and drag together.
    if (origin != FromSumCurve) window.addUndoStep();
    // The new band becomes the fixed end for a later Shift selection.
    anchorBand = b;
    setHoveredBand(b);
    return b;
}

bool EQController::deleteSelectedBands() {
    if (countSelectedBands() == 0) return false;
    auto lock = createLock();
    GenericPlugin* m = window.getModel();
    m->beginUpdate();
    // The focus is read once before anything is released, so a change of it during the loop cannot
    // alter which band is kept for last.
    const int focusedBand = selectedBand;
    for (int b = 0; b < curveCount(); ++b)
        if (b != focusedBand && curve(b).selected && curve(b).isInUse()) curve(b).release();
    if (focusedBand >= 0 && focusedBand < curveCount() && curve(focusedBand).selected) curve(focusedBand).release();
    m->endUpdate();
    window.addUndoStep();
    // The anchor may have been one of the deleted bands, so the next Shift selection needs a new
    // one.
    anchorBand = -1;
    return true;
}

bool EQController::splitSelectedBands() {
    std::vector<int> sorted;
    getSortedBands(sorted);
    std::vector<int> chosen;
    for (int b : sorted)
        if (curve(b).selected) chosen.push_back(b);
    const int n = int(chosen.size());
    int free = 0;
    for (const auto& c : curves) free += c->allParametersSet && !c->isInUse();
    // All or nothing: three chosen bands with only two free ones change nothing, and false is
    // returned.
    if (n == 0 || free < n || !model) return false;
    auto lock = createLock();
    window.getModel()->beginUpdate();
    for (int b : chosen) {
        Curve& c = curve(b);
        // A stereo band first becomes the left or mid half. The values are reloaded at once
        // because the copy's placement is worked out from c.placement() further down.
        if (c.placement() == StereoPlacement::Stereo) {
            c.parameters[Placement]->setValue(float(StereoPlacement::LeftOrMid), 0);
            c.reloadValues();
            c.invalidate();
        }
        // Searched anew for each band, since the previous copy has taken its slot.
        const int f = findFreeBand();
        if (f < 0) break;
        EQParameterSet* source = model->getBand(b);
        EQParameterSet* target = model->getBand(f);
        if (!source || !target) continue;
        target->copyValuesFrom(*source);
        // Gives the copy the opposite side: placement 0 becomes 1, and 1 becomes (1 + 1) % 2 = 0.
        // It must follow copyValuesFrom(), which brings the source's placement along.
        target->stereoPlacement.setValue(float((int(c.placement()) + 1) % 2), 0);
        curve(f).reloadValues();
        curve(f).invalidate();
    }
    window.getModel()->endUpdate();
    window.addUndoStep();
    return true;
}

// ---- mouse

void EQController::beginTouch(int band, uint32_t mods) {
    // Ctrl chooses the shape, Shift the slope, and Alt alone the state; Ctrl wins when both are
    // held.
    touchParameter = (mods & gui::ModCtrl) ? Shape : ((mods & gui::ModShift) ? Slope : State);
    AbstractPluginParameter* p = curve(band).parameters[touchParameter];
    if (!p) return;
    // This opens an edit that has to be closed again: stepTouchedParameter() does so on release,
    // and beginBandDrag() does when the press turns into a drag. The display gets 0 for begin, 1
    // for a new value and 2 for end.
    if (auto* host = window.getInterfaceListener()) host->beginEdit(p->getIndex());
    if (ParameterValueDisplay* d = window.getValueDisplay()) d->parameterEdited(0, p->getIndex(), p->getValue());
    dragState = AltPress;
}

void EQController::onMouseDown(int button, gui::Point point, std::uint32_t mods) {
    window::FrequencyGainDisplay::onMouseDown(button, point, mods);
    // The base class has seen the press first; if it started a drag of its own, or the press is on
    // the frequency scale, the bands stay untouched.
    if (dragMode != 0 || isOnFrequencyScale(point)) return;
    const int hit = hitTestHandles(point, 0);
    // During MIDI learn or with these modifiers a left press can move the focus, but it starts no
    // drag and opens no menu.
    if (isMidiLearnOpen() || (mods & (gui::ModReserved | gui::ModWindowsKey)) != 0) {
        if (button == gui::LeftButton && hit != -1 && hit != selectedBand) selectedBand = hit;
        return;
    }
    if (grabTimer) grabTimer->running = false;
    if (button == gui::RightButton) {
        if (hit == -1) return;
        {
            auto lock = createLock();
            selectedBand = hit;
            curve(hit).selected = true;
            selectionConnection.markChanged();
        }
        prepareContextMenu();
        // The menu is placed in root coordinates, at a rectangle one pixel in size under the
        // pointer.
        const gui::Point o = getRootOffset();
        contextMenu->show(gui::Rect{point.x + o.x, point.y + o.y, point.x + o.x + 1, point.y + o.y + 1});
        focusLargestGainBand(-1);
        return;
    }
    if (button != gui::LeftButton) return;
    // Start point and modifier are stored for the later drag or release, since Ctrl may have been
    // let go by then.
    pressPoint = point;
    ctrlAtPress = (mods & gui::ModCtrl) != 0;
    maxDragX = maxDragY = 0;
    pressTimer->restart();
    if (grabMode == 2 && isOnGrabbedSpectrum(point)) {
        dragState = PressedOnEmpty;
        return;
    }
    // In match mode a left press only ends the mode; no band is touched.
    if (matchMode != 0) {
        matchMode = 0;
        return;
    }
    auto lock = createLock();
    // Sorts a press on a band by modifier, with Alt before Shift before Ctrl, into a state that
    // onMouseUp() completes. Changes that add to the selection happen at once. Those that could
    // take bands out of it wait for the release, because the press may still become a drag of the
    // whole selection.
    auto pressOnBand = [&](int band, bool allowEditing) {
        dragState = PressedOnBand;
        dragBand = band;
        Curve& c = curve(band);
        if (mods & gui::ModAlt) {
            beginTouch(band, mods);
        } else if (mods & gui::ModShift) {
            if (!c.selected) {
                selectRange(band);
                dragState = ShiftPressUnselected;
            } else {
                dragState = ShiftPressSelected;
            }
        } else if (mods & gui::ModCtrl) {
            if (!c.selected) {
                c.selected = true;
                focusLargestGainBand(-1);
                dragState = CtrlPressUnselected;
            } else {
                dragState = CtrlPressSelected;
            }
        } else {
            // Giving the focus to a band that is already selected leaves the others selected, so
            // they can be dragged together. A release without a drag then narrows the selection to
            // this band.
            selectedBand = band;
            // A double-click opens the first value for editing, provided that the readout already
            // shows this band. Idle then keeps the release from being treated as a click.
            if (allowEditing && (mods & gui::ModDoubleClick) && valueDisplay && valueDisplayShown && shownBand == band &&
                valueDisplay->isShowing()) {
                valueDisplay->editItem(0);
                dragState = Idle;
            }
        }
    };
    if (hit != -1) {
        pressOnBand(hit, true);
        return;
    }
    const bool modifier = (mods & (gui::ModShift | gui::ModCtrl)) != 0;
    if (modifier) {
        // The selection at the press is kept so that the rubber band can invert it. A press
        // without a modifier starts from an empty one.
        for (int b = 0; b < curveCount(); ++b) selectionAtPress[size_t(b)] = curve(b).selected;
    } else if (mods & gui::ModDoubleClick) {
        // The first click of the pair may have left a selection notice waiting. It is dropped
        // here, because the new band will change the selection again.
        if (clickTimer) clickTimer->running = false;
        heldSelectionNotice = false;
        setGrabMode(0);
        const int b = createBandAt(point, FromMouse, std::nullopt);
        if (b != -1) {
            // Editing is off for this press, or the double-click that made the band would also
            // open its value field.
            pressOnBand(b, false);
            return;
        }
    } else {
        std::fill(selectionAtPress.begin(), selectionAtPress.end(), false);
    }
    rubberBand = gui::Rect{};
    dragState = PressedOnEmpty;
    // The pointer is too far from a handle for a direct hit but still on the hovered band's own
    // area, so that band is focused and can be dragged from here. Ctrl is excluded because a Ctrl
    // click on empty space creates a band on release.
    if (!ctrlAtPress && hoveredBand >= 0 && curve(hoveredBand).containsPoint(point) && hitTestSumCurves(point) == -1) {
        dragBand = hoveredBand;
        selectedBand = hoveredBand;
        selectOnlyFocused();
    } else {
        dragBand = -1;
    }
}

void EQController::beginBandDrag(std::uint32_t mods) {
    // Without a band the state is left unchanged; onMouseDrag() notices that and falls back to the
    // rubber band.
    if (dragBand < 0) return;
    if (ctrlAtPress && !curve(dragBand).selected) curve(dragBand).selected = true;
    selectedBand = dragBand;
    // The Alt press opened an edit of one parameter. It is closed without a new value before the
    // drag begins.
    if (dragState == AltPress) {
        AbstractPluginParameter* p = curve(dragBand).parameters[touchParameter];
        if (auto* host = window.getInterfaceListener()) host->endEdit(p->getIndex());
        if (ParameterValueDisplay* d = window.getValueDisplay()) d->parameterEdited(2, p->getIndex(), p->getValue());
    }
    // Relates each band's gain to the largest selected gain, signed like the dragged band.
    // Dragging a band at -6 with another selected at +12 gives a reference of -12, hence ratios of
    // 0.5 and -1. If the dragged band is at 0, the reference is 0 and every ratio becomes 1, which
    // avoids the division.
    const float g = curve(dragBand).getDragGain();
    const float s = g > 0.0f ? 1.0f : (g < 0.0f ? -1.0f : 0.0f);
    const float m = maxSelectedDragGain();
    for (auto& c : curves) {
        if (!c->isInUse()) continue;
        const float ms = m * s;
        c->dragRatio = approximatelyEqual(ms, 0.0f, 1.1920929e-7f) ? 1.0f : c->getDragGain() / ms;
        // Phase 0 starts the drag, 1 moves it and 2 ends it. All bands in use are told, not just
        // the selected ones.
        c->drag(0, pressPoint, mods);
    }
    dragState = DraggingBands;
}

void EQController::onMouseDrag(gui::Point point, std::uint32_t mods) {
    window::FrequencyGainDisplay::onMouseDrag(point, mods);
    if (isMidiLearnOpen() || matchMode != 0) return;
    // Moves without a pressed button also arrive here; in the idle state they only update hovering
    // and the spectrum grab.
    if (dragState == Idle) {
        if (dragMode == 0 && !isOnFrequencyScale(point)) {
            if (grabMode == 2) {
                // -1 means that the pointer has left the spectrum line. The grab itself lasts
                // until the pointer is more than about 50 pixels away, so small slips do not end
                // it.
                grabX = isOnGrabbedSpectrum(point) ? point.x : -1;
                if (grabPlotter < int(plotters.size()))
                    plotters[size_t(grabPlotter)]->getPresenter().riseDamping = grabX != -1 ? 1.0f : 0.0f;
                if (!isNearSpectrum(point, 50)) setGrabMode(0);
                invalidate();
            } else {
                const int k = hitTestSumCurves(point);
                const bool free = findFreeBand() != -1;
                for (auto& s : sumCurves) {
                    // A sum curve lights up only while a band is free, since dragging it creates
                    // one.
                    s->hovered = s->channel == k && free;
                    s->hoverX = point.x;
                }
                // Hovering reaches 100 pixels, ten times as far as a press, so the nearest band
                // shows its values before the pointer is on its handle.
                setHoveredBand(hitTestHandles(point, 100));
                // Near the spectrum, with no band or sum curve in reach, mode 1 begins and the
                // resting point is stored. Moving more than 50 pixels from that point on either
                // axis cancels it.
                if (hoveredBand == -1 && k == -1) {
                    if (grabMode == 0) {
                        if (isNearSpectrum(point, 16)) {
                            restPoint = point;
                            setGrabMode(1);
                        }
                    } else if (grabMode == 1) {
                        if (std::max(std::abs(point.x - restPoint.x), std::abs(point.y - restPoint.y)) > 50)
                            setGrabMode(0);
                    }
                } else {
                    setGrabMode(0);
                }
            }
        } else {
            clearHoveredBand();
            setGrabMode(0);
        }
    } else if (dragState != RubberBand && dragState != DraggingBands) {
        // Below the threshold on both axes this is still a click. A move of 4 by 4 pixels changes
        // nothing, whereas 5 by 0 starts a drag.
        if (std::abs(point.x - pressPoint.x) < kDragThreshold && std::abs(point.y - pressPoint.y) < kDragThreshold) {
            if (grabMode != 0 && grabPlotter < int(plotters.size()))
                plotters[size_t(grabPlotter)]->getPresenter().focusPoint = point.x;
            return;
        }
        // A drag from empty space creates a band if it began on the grabbed spectrum or on a sum
        // curve, and opens a rubber band otherwise.
        if (dragState == PressedOnEmpty && dragBand == -1) {
            const int source =
                isOnGrabbedSpectrum(pressPoint) ? int(StereoPlacement::Stereo) : hitTestSumCurves(pressPoint);
            int b = -1;
            if (source != -1) {
                // A sum curve's index is the placement of the bands it adds up.
                StereoPlacement placement = StereoPlacement(source);
                // Where the curves of the two sides lie within 1.5 pixels of each other, the
                // pointer cannot tell them apart, so the new band covers both.
                if ((source == 0 || source == 1) &&
                    std::fabs(sumCurve(0).valueAt(point.x) - sumCurve(1).valueAt(point.x)) <= 1.5f)
                    placement = StereoPlacement::Stereo;
                // The band starts on the row of gain 0 whatever the height of the curve, and the
                // drag then moves it from there.
                const int zeroRow = roundToInt(gainAxis().row(0.0f));
                b = createBandAt(gui::Point{point.x, zeroRow}, FromSumCurve, placement);
            }
            if (b != -1) {
                selectedBand = b;
                selectOnlyFocused();
                dragBand = b;
                if (grabMode == 2 && grabPlotter < int(plotters.size())) {
                    Curve& c = curve(b);
                    c.computeResponse();
                    // The presenter receives the address of the curve's own graph, so
                    // computeResponse() has to fill that graph first and the curve must outlive
                    // the use.
                    plotters[size_t(grabPlotter)]->getPresenter().offsetCurve = &c.responseGraph;
                }
                beginBandDrag(mods);
            } else {
                dragState = RubberBand;
                setGrabMode(0);
            }
        } else {
            // After a long hold the drag counts from here, so the band does not jump by the
            // threshold distance. A quick drag keeps the original press point.
            if (pressTimer->getElapsedMs() > kReanchorMs) pressPoint = point;
            beginBandDrag(mods);
            if (dragState != DraggingBands) dragState = RubberBand;
        }
    }
    if (dragState == RubberBand) {
        // Right and bottom are exclusive, hence the + 1: the pixel under the pointer belongs to
        // the rectangle, whichever way it was drawn.
        const gui::Rect r{std::min(pressPoint.x, point.x), std::min(pressPoint.y, point.y),
                          std::max(pressPoint.x, point.x) + 1, std::max(pressPoint.y, point.y) + 1};
        if (!(r == rubberBand)) {
            rubberBand = r;
            auto lock = createLock();
            anchorBand = -1;
            int nearest = -1;
            for (int b = 0; b < curveCount(); ++b) {
                Curve& c = curve(b);
                if (!c.isInUse()) continue;
                c.updateLayout();
                const bool inside = r.contains(gui::Point{c.handleX, c.handleY});
                // Inverts the selection at the press for bands inside the rectangle. With Shift or
                // Ctrl, a band selected before and now inside is deselected; without a modifier
                // the stored flags are all false, so being inside means selected. Starting from
                // the stored flags also restores a band when the rectangle shrinks away from it.
                c.selected = (inside != selectionAtPress[size_t(b)]) || b == dragBand;
                // The selected band closest to the press horizontally becomes the anchor for a
                // later Shift selection.
                if (c.selected &&
                    (nearest == -1 || std::abs(c.handleX - pressPoint.x) < std::abs(curve(nearest).handleX - pressPoint.x)))
                    nearest = b;
            }
            anchorBand = nearest;
            focusLargestGainBand(-1);
            invalidate();
        }
    } else if (dragState == DraggingBands) {
        gui::Point p = point;
        // While a spectrum grab is on, the frequency is held and only the vertical movement
        // counts.
        if (grabMode != 0) p.x = pressPoint.x;
        // Alt limits the drag to the axis with the larger travel so far. After 30 pixels across
        // and 8 down the row stays at the press point. The maxima are kept for the whole drag, so
        // moving back towards the start does not switch axes; a tie goes to the vertical one.
        if (mods & gui::ModAlt) {
            maxDragX = std::max(maxDragX, std::abs(point.x - pressPoint.x));
            maxDragY = std::max(maxDragY, std::abs(point.y - pressPoint.y));
            p = maxDragY < maxDragX ? gui::Point{p.x, pressPoint.y} : gui::Point{pressPoint.x, p.y};
        }
        for (auto& c : curves)
            if (c->isInUse()) c->drag(1, p, mods);
        if (grabMode == 2 && dragBand >= 0 && grabPlotter < int(plotters.size())) {
            Curve& c = curve(dragBand);
            c.computeResponse();
            plotters[size_t(grabPlotter)]->getPresenter().offsetCurve = &c.responseGraph;
        }
        autoAdjustRange(maxSelectedDragGain());
        updateSelectionCentre();
        invalidate();
    }
    if (grabMode != 0 && grabPlotter < int(plotters.size()))
        plotters[size_t(grabPlotter)]->getPresenter().focusPoint = point.x;
}

void EQController::stepTouchedParameter() {
    Curve& c = curve(dragBand);
    AbstractPluginParameter* p = c.parameters[touchParameter];
    if (!p) return;
    const int maximum = int(p->getMaximum());
    int v = int(std::lround(p->getValue()));
    // Bounded: a shape that allows no slope (or a state list of only "Unused") leaves the value.
    for (int tries = 0; tries <= maximum; ++tries) {
        v = (v + 1) % (maximum + 1);
        if (touchParameter == State && v == int(ItemEnableState::Unused)) continue;
        if (touchParameter == Slope && !isSlopeAllowedForShape(c.shapeKind(), v)) continue;
        break;
    }
    // Completes the edit that beginTouch() opened: the new value first, then the end, for both the
    // host and the display.
    if (auto* host = window.getInterfaceListener()) host->performEdit(p->getIndex(), float(v));
    ParameterValueDisplay* d = window.getValueDisplay();
    if (d) d->parameterEdited(1, p->getIndex(), float(v));
    if (auto* host = window.getInterfaceListener()) host->endEdit(p->getIndex());
    if (d) d->parameterEdited(2, p->getIndex(), float(v));
    window.addUndoStep();
}

void EQController::onMouseUp(int button, gui::Point point, std::uint32_t mods) {
    window::FrequencyGainDisplay::onMouseUp(button, point, mods);
    // Comes before the button test, so releasing any button ends a solo drag.
    if (soloDragActive) endSoloDrag();
    if (button != gui::LeftButton) {
        return;
    }
    switch (dragState) {
    case DraggingBands:
        for (auto& c : curves)
            if (c->isInUse()) c->drag(2, point, mods);
        focusLargestGainBand(-1);
        setGrabMode(0);
        window.addUndoStep();
        break;
    case PressedOnEmpty:
        setGrabMode(0);
        if (!ctrlAtPress && dragBand == -1) {
            // The notice is held back while a second press may still make this a double-click.
            const int remaining = window.getUserInterface().getDoubleClickTime() - int(pressTimer->getElapsedMs());
            holdSelectionNotice = remaining > 0 && clickTimer;
            {
                auto lock = createLock();
                bandBeforeClick = selectedBand;
                selectedBand = -1;
                // Clears the flags directly as well, because setting the focus to -1 has no effect
                // when it is already -1.
                for (auto& c : curves) c->selected = false;
            }
            holdSelectionNotice = false;
            if (heldSelectionNotice) {
                clickTimer->interval = remaining;
                // Switching the timer off and on makes it count from now, even if it was already
                // running.
                clickTimer->running = false;
                clickTimer->running = true;
            }
        } else if (ctrlAtPress) {
            // A Ctrl click on empty space creates a band where the press was. With no free band
            // the result is -1 and the focus is cleared.
            const int b = createBandAt(pressPoint, FromMouse, std::nullopt);
            selectedBand = b;
            if (b != -1) curve(b).hovered = true;
        }
        break;
    case RubberBand: invalidate(); break;
    case AltPress:
        if (dragBand >= 0) stepTouchedParameter();
        break;
    case ShiftPressSelected: {
        auto lock = createLock();
        // The press left the selection alone in case a drag followed; since none did, the range up
        // to this band is selected now.
        selectRange(dragBand);
        break;
    }
    case ShiftPressUnselected: break;
    case PressedOnBand:
    case CtrlPressUnselected:
    case CtrlPressSelected: {
        // The anchor takes the focused band before a Ctrl click can move the focus elsewhere.
        anchorBand = selectedBand;
        auto lock = createLock();
        if (dragState == CtrlPressSelected && dragBand >= 0) {
            // The focus leaves the band before it is deselected. The band is excluded from the
            // search because its selected flag is still set at this point.
            if (dragBand == selectedBand) focusLargestGainBand(dragBand);
            curve(dragBand).selected = false;
        } else if (dragState == PressedOnBand) {
            // A plain click that did not become a drag reduces a multiple selection to the clicked
            // band.
            selectOnlyFocused();
        }
        break;
    }
    default: break;
    }
    dragState = Idle;
    dragBand = -1;
}

bool EQController::onMouseWheel(int phase, gui::Point point, std::uint32_t mods, gui::WheelVector speed,
                                gui::WheelVector distance) {
    if (isMidiLearnOpen()) return true;
    if (dragMode != 0 || isOnFrequencyScale(point)) {
        gui::Control::onMouseWheel(phase, point, mods, speed, distance);
        return true;
    }
    // Turning the wheel while a band is held turns the press into a drag, so wheel and pointer can
    // work together and the release ends both as a drag.
    switch (dragState) {
    case PressedOnBand:
    case ShiftPressUnselected:
    case CtrlPressUnselected:
    case CtrlPressSelected:
    case ShiftPressSelected:
    case AltPress:
        if (dragBand >= 0) beginBandDrag(mods);
        break;
    default: break;
    }
    // The band is chosen once at the start of the gesture and kept, so the wheel does not change
    // target when the pointer drifts.
    if (phase == gui::WheelBegin) wheelBand = hitTestHandles(point, 100);
    if (!(dragState == DraggingBands || (dragState == Idle && wheelBand >= 0))) return true;
    float amount = speed.y;
    // The sign is decided by one reference band and then applies to all bands. For a Bell with
    // positive gain the direction is reversed.
    const int ref = wheelBand >= 0 ? wheelBand : selectedBand.get();
    if (ref >= 0 && ref < curveCount() && curve(ref).values[Gain] > 0.0f &&
        curve(ref).shapeKind() == AnalogFilterPrototype::Bell)
        amount = -amount;
    // Turning over a selected band moves the whole selection; over an unselected band, that one
    // alone.
    const bool all = dragState == DraggingBands || (wheelBand >= 0 && curve(wheelBand).selected);
    // During a pointer drag only the steps are passed on; an idle wheel gesture also passes its
    // begin and end phases.
    if (phase == gui::WheelStep || dragState == Idle) {
        if (all) {
            for (auto& c : curves)
                if (c->selected && c->isInUse()) c->wheel(phase, mods, amount);
        } else if (wheelBand >= 0) {
            curve(wheelBand).wheel(phase, mods, amount);
        }
    }
    // One undo step covers the whole gesture. During a drag, onMouseUp() adds the step instead.
    if (dragState == Idle && phase == gui::WheelEnd) window.addUndoStep();
    invalidate();
    return true;
}

void EQController::onMouseEnter() {
    gui::Control::onMouseEnter();
    if (fadeTimer) fadeTimer->running = false;
    // Enters are counted so that only the first brings the handles back, and the matching last
    // exit starts the fade.
    if (++enterCount == 1) setHandleAlpha(255, 250);
}

void EQController::onMouseExit() {
    window::FrequencyGainDisplay::onMouseExit();
    for (auto& s : sumCurves) s->hovered = false;
    clearHoveredBand();
    setGrabMode(0);
    if (--enterCount <= 0) {
        // An exit without an enter must not leave a negative count, or the next enter would not
        // bring the handles back.
        enterCount = 0;
        if (fadeTimer) {
            // Off and on again restarts the full wait before the fade.
            fadeTimer->running = false;
            fadeTimer->running = true;
        }
    }
}

// ---- properties and the menu

void EQController::componentDeleted(gui::Component* component) {
    // Clears the pointer before the base class runs, so neither the readout code nor the
    // destructor uses a deleted display.
    if (component == valueDisplay) valueDisplay = nullptr;
    window::FrequencyGainDisplay::componentDeleted(component);
}

void EQController::propertyChanged(const void* property) {
    if (property == &selectedBand) {
        auto lock = createLock();
        // Keeps two rules on every change of focus: only the focused band in use carries the
        // focused flag, and the focus lies within the selection. A focus outside the selection
        // replaces that selection, while one inside leaves it as it is. Code that wants to extend
        // the selection must therefore set the selected flag first.
        for (int b = 0; b < curveCount(); ++b) curve(b).focused = curve(b).isInUse() && b == selectedBand;
        if (selectedBand < 0 || selectedBand >= curveCount() || !curve(selectedBand).selected) selectOnlyFocused();
        selectionConnection.markChanged();
        return;
    }
    if (property == &bypassed || property == &gainScale || property == &gainBottomInset) {
        invalidateAllCurves();
    } else if (property == &margin || property == &lowFrequency || property == &highFrequency) {
        // The frequency table depends on the margin and the frequency limits, so it is rebuilt
        // before the curves are marked for recalculation.
        buildFrequencyTable();
        invalidateAllCurves();
        invalidateSumCurves();
        updateSelectionCentre();
    } else if (property == &analyzerFrozen) {
        updateFreezeFlags();
    } else if (property == &matchMode) {
        onMatchModeChanged();
    } else if (property == &channelMode) {
        invalidate();
    }
    // These properties are fully handled here; the others, including margin and the frequency
    // limits, go on to the base class as well.
    if (property == &bypassed || property == &gainScale || property == &channelMode || property == &matchMode ||
        property == &analyzerFrozen) {
        invalidate();
        return;
    }
    window::FrequencyGainDisplay::propertyChanged(property);
}

void EQController::fillSubMenu(gui::MenuItem& menu, int parameter) {
    menu.clear();
    // Without a focused band the submenu stays empty.
    if (selectedBand < 0) return;
    Curve& c = curve(selectedBand);
    AbstractPluginParameter* p = c.parameters[parameter];
    if (!p) return;
    for (int v = int(p->getMinimum()); v <= int(p->getMaximum()); ++v) {
        auto* item = new gui::MenuItem(p->formatValue(float(v)));
        // Packs parameter and value into one number: parameter 2 with value 3 gives 303, which
        // onMenuItem() takes apart again. Adding 1 keeps these tags at 100 or more, clear of the
        // main menu's 0 to 6, and values must stay between 0 and 99.
        item->tag = 100 * (parameter + 1) + v;
        // The check mark shows the focused band's value, although choosing an item changes all
        // selected bands.
        item->checked = v == int(std::lround(c.values[parameter]));
        if (parameter == Slope) item->enabled = isSlopeAllowedForShape(c.shapeKind(), v);
        // The first two placements are named after the channel mode, as left and right or as mid
        // and side; the remaining text comes from the parameter.
        if (parameter == Placement && isStereo() && v < 2)
            item->text = channelMode == 0 ? (v == 0 ? "Left" : "Right") : (v == 0 ? "Mid" : "Side");
        item->selected.setHandler(NotifyEvent::createHandler(this, &EQController::onMenuItem));
        menu.addItem(item);
    }
}

void EQController::prepareContextMenu() {
    const bool enabledBand = selectedBand >= 0 && curve(selectedBand).isEnabled();
    // This text is also the command: onMenuItem() reads it to decide between enabling and
    // disabling, so both places must use the same word.
    menuItems[0]->text = enabledBand && !bypassed ? "Disable" : "Enable";
    fillSubMenu(*menuItems[1], Shape);
    fillSubMenu(*menuItems[2], Slope);
    fillSubMenu(*menuItems[3], Placement);
    menuItems[3]->enabled = isStereo();
    menuItems[5]->enabled = isStereo();
}

void EQController::onMenuItem(NotifyEvent::Argument argument) {
    auto* item = reinterpret_cast<gui::MenuItem*>(argument);
    const int tag = item->tag;
    if (tag >= 100) {
        // For tag 303 this gives 303 / 100 - 1 = 2 as the parameter and 303 % 100 = 3 as the
        // value.
        const int parameter = tag / 100 - 1;
        setSelectedBandsParameter(parameter, float(tag % 100));
        window.addUndoStep();
        return;
    }
    switch (tag) {
    case 0:
        setSelectedBandsParameter(State, item->text.get() == "Enable" ? float(ItemEnableState::Enabled)
                                                                       : float(ItemEnableState::Disabled));
        window.addUndoStep();
        break;
    case 5: splitSelectedBands(); break; // adds its own undo step when it splits
    case 6: deleteSelectedBands(); break;
    default: break;
    }
}

void EQController::onClickTimer(NotifyEvent::Argument) {
    // No second press came in time, so the deselection stands. The timer is stopped to fire once
    // only, and the change is marked again to send the notice that was held back.
    if (clickTimer) clickTimer->running = false;
    heldSelectionNotice = false;
    selectionConnection.markChanged();
}

void EQController::deliverSelectionChange() {
    // Delivering covers any notice still waiting, so the flag is cleared before the listeners are
    // called.
    heldSelectionNotice = false;
    selectionChanged.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

void EQController::onSelectionUpdate(NotifyEvent::Argument) {
    // Set only while onMouseUp() clears the selection. The notice is remembered here, and
    // onClickTimer() sends it later unless a double-click cancels it.
    if (holdSelectionNotice) {
        heldSelectionNotice = true;
        return;
    }
    deliverSelectionChange();
}

void EQController::onCentreUpdate(NotifyEvent::Argument) {
    // Swallows a single notice and resets itself, so the next change of the centre is reported
    // again.
    if (dropCentreNotice) {
        dropCentreNotice = false;
        return;
    }
    selectionCentreChanged.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

} // namespace editor
