// EQController::Curve: one band's cached values, response, handle, drag, wheel and set-up.
#include "editor/EQController.h"

#include <algorithm>
#include <cmath>

#include "dsp/VectorMath.h"
#include "equaliser/EQBandDesign.h"
#include "equaliser/EQParameterSet.h"
#include "foundation/ValueText.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/GraphStyle.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"
#include "window/GenericPluginInterface.h"

using namespace dsp;
using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

namespace {
// Keeps a band's seven parameter values in a local cache, turns them into a handle position and a
// response curve in pixel rows, and draws both. Mouse drags and the wheel change the cached values
// and report them to the window, while changes from outside are read back from the linked
// parameters into the cache. A change marks the layout and response as stale, and the next draw or
// hit test rebuilds them, layout first because the curve is designed from the handle's pixel
// position. The gain axis, the band selection and the solo and match fades live in the controller
// and are shared by its bands, so an edit here also invalidates the controller's sum curves.
constexpr float kEpsilon = 1.1920929e-7f;
// Frequencies are held as log2 of hertz, so an octave is 1.0 and a semitone 1/12. This is
// log2(440), the tuning note that initAt counts semitones from.
constexpr float kLog2Of440 = 8.781360f;

// Scales one 0..255 alpha by another, so 255 leaves a value as it is: mul(128, 255) is 128.
int mul(int a, int b) { return gui::div255(a * b); }

// Clamps before narrowing to eight bits, since an alpha of -1 or 256 would otherwise wrap to 255
// or 0.
gui::Color withAlpha(gui::Color c, int a) {
    c.a = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
    return c;
}
} // namespace

EQController::Curve::Curve(EQController& controller) : controller(controller) {
    gui::UserInterface& ui = controller.getWindow().getUserInterface();
    peakBitmap.reset(ui.createBitmap());
    selectBitmap.reset(ui.createBitmap());
    // Table entry 2 belongs to pixel column 0, so computeResponse has to add the same 2 when it
    // addresses a column directly.
    curveGraph.offset = 2;
    responseGraph.offset = 2;
    // The graphs point at tables inside this object, so a copied or moved curve would need these
    // pointers set again.
    curveGraph.table = &curveTable;
    responseGraph.table = &responseTable;
}

// gui::animate is given these three alphas to change over time, so the animator is told about each
// address before the memory goes away.
EQController::Curve::~Curve() {
    if (gui::Animator* a = controller.animator()) {
        a->setAnimation(nullptr, nullptr, &hoverAlpha);
        a->setAnimation(nullptr, nullptr, &handleAlpha);
        a->setAnimation(nullptr, nullptr, &appearAlpha);
    }
}

// The tables hold raw pointers into the vectors. Run this after anything that may reallocate or
// resize them, or the graphs would read freed memory or a wrong length.
void EQController::Curve::refreshTables() {
    curveTable.count = int32_t(curveRows.size());
    curveTable.values = curveRows.data();
    responseTable.count = int32_t(responseDb.size());
    responseTable.values = responseDb.data();
}

int EQController::Curve::shapeKind() const {
    const int item = std::clamp(int(std::lround(values[Shape])), 0, 7);
    return EQParameterSet::shapeTable[item];
}

// Decides what a vertical drag means: shapes with gain move their gain, while cuts, notches and
// band-passes move Q instead.
bool EQController::Curve::hasGain() const { return AnalogFilterPrototype::isGainShape(shapeKind()); }

bool EQController::Curve::isCutShape() const {
    const int k = shapeKind();
    return k == AnalogFilterPrototype::LowCut || k == AnalogFilterPrototype::HighCut;
}

// Item 0 is a special case for cuts: their Q has no handle travel there, so the handle rests on
// the 0 dB row and vertical drags leave Q alone.
int EQController::Curve::slopeItem() const { return std::clamp(int(std::lround(values[Slope])), 0, 8); }

StereoPlacement EQController::Curve::placement() const {
    return StereoPlacement(std::clamp(int(std::lround(values[Placement])), 0, 2));
}

// The cache holds Q in knob units; filter design needs the converted value, so don't pass
// values[Q] to it directly.
float EQController::Curve::filterQ() const { return knobToQ(values[Q]); }

// Uses the position from the last updateLayout and doesn't refresh it. With the fallback size of
// 15, a handle at x = 100 spans 93 to 108, exclusive, which puts column 100 in the middle.
gui::Rect EQController::Curve::handleRect() const {
    const int w = controller.peakImage ? controller.peakImage->getWidth() : 15;
    const int h = controller.peakImage ? controller.peakImage->getHeight() : 15;
    const int left = handleX - w / 2, top = handleY - h / 2;
    return gui::Rect{left, top, left + w, top + h};
}

// Nothing is loaded until all seven slots are filled, because reloadValues and the edit code
// dereference them without further checks. Passing null is allowed and switches the band back to
// the unlinked state.
void EQController::Curve::setParameter(int i, AbstractPluginParameter* parameter) {
    if (i < 0 || i >= 7) return;
    parameters[i] = parameter;
    allParametersSet = std::all_of(std::begin(parameters), std::end(parameters), [](auto* p) { return p; });
    if (allParametersSet) reloadValues();
}

// On first linking, the seventh call completes the set and loads the values. On a band that is
// already linked, each call reloads, so the cache briefly mixes values of both sets.
void EQController::Curve::linkBand(EQParameterSet& set) {
    setParameter(Frequency, &set.frequency);
    setParameter(Gain, &set.gain);
    setParameter(Q, &set.q);
    setParameter(Shape, &set.shape);
    setParameter(Slope, &set.slope);
    setParameter(Placement, &set.stereoPlacement);
    setParameter(State, &set.state);
}

void EQController::Curve::reloadValues() {
    if (!allParametersSet) return;
    for (int i = 0; i < 7; ++i) setValue(i, parameters[i]->getValue());
}

// Changes the cache and what depends on it, but doesn't write to the parameter; callers that need
// that do it themselves.
void EQController::Curve::setValue(int i, float v) {
    if (i < 0 || i >= 7) return;
    if (AbstractPluginParameter* p = parameters[i]) {
        // The negated comparison is also true for NaN, so a NaN becomes the minimum instead of
        // reaching the layout arithmetic.
        if (!(v >= p->getMinimum())) v = p->getMinimum();
        if (v > p->getMaximum()) v = p->getMaximum();
    }
    // Stops here when nothing really changed, which keeps reloadValues cheap. It also drops a NaN
    // when no parameter is linked to clamp it.
    if (!(std::fabs(v - values[i]) > kEpsilon)) return;
    values[i] = v;
    responseValid = false;
    layoutValid = false;
    if (i == State) {
        if (controller.matchMode == 2) {
            // Starts at 1 rather than 0 because drawCurve and drawHandle skip an unused band whose
            // appearAlpha is 0.
            appearAlpha = 1;
            if (gui::Animator* a = controller.animator())
                gui::animate(*a, appearAlpha, isEnabled() ? 255 : 0, &controller);
            else
                appearAlpha = isEnabled() ? 255 : 0;
        }
        // A band going out of use must give up focus, selection and hover, or the controller would
        // keep pointing at a band that is no longer there.
        if (!isInUse()) {
            if (focused) {
                // The focus passes to the highest band still in use, or to none.
                std::vector<int> sorted;
                controller.getSortedBands(sorted);
                // The list may still hold this band, and it must not hand the focus to itself.
                sorted.erase(std::remove(sorted.begin(), sorted.end(), index), sorted.end());
                focused = false;
                if (!sorted.empty())
                    controller.curve(sorted.back()).focused = true;
                else if (controller.selectedBand == index)
                    controller.selectedBand = -1;
            }
            selected = false;
            hovered = false;
        }
    }
    controller.invalidateSumCurves();
}

// During a mouse drag (modes 1 and 2) the cache is the source of the edits, so echoes of them are
// ignored here. Mode 3, left by the wheel, still lets changes in. An index of -1 means any
// parameter may have changed.
void EQController::Curve::onParameterChanged(int32_t parameterIndex) {
    if (!allParametersSet || (dragMode != 0 && dragMode != 3)) return;
    bool mine = parameterIndex == -1;
    for (AbstractPluginParameter* p : parameters) mine = mine || p->getIndex() == parameterIndex;
    if (!mine) return;
    reloadValues();
    if (controller.shownBand == index && controller.valueDisplayShown && controller.valueDisplay) {
        fillValueDisplay(*controller.valueDisplay);
        controller.valueDisplay->refresh(true);
    }
}

// Gives a Q a place on the gain axis by matching normalised positions: a Q three quarters up its
// range yields the gain three quarters up its own. This lets shapes without gain be dragged
// vertically; gainAsQ goes the other way.
float EQController::Curve::qAsGain(float q) const {
    if (!allParametersSet) return 0.0f;
    return parameters[Gain]->fromNormalized(parameters[Q]->toNormalized(q));
}

// Without linked parameters there is no range to map through, so the present Q is returned and the
// caller changes nothing.
float EQController::Curve::gainAsQ(float g) const {
    if (!allParametersSet) return values[Q];
    return parameters[Q]->fromNormalized(parameters[Gain]->toNormalized(g));
}

// The gain whose row stands for what a vertical drag edits: the real gain, the Q mapped onto the
// gain axis for cuts, or 0 dB for the rest.
float EQController::Curve::getDragGain() const {
    if (hasGain()) return values[Gain];
    if (isCutShape()) return qAsGain(values[Q]);
    return 0.0f;
}

void EQController::Curve::updateLayout() {
    const bool animating = controller.isRangeAnimating();
    // While the range animates the rows move on each frame, so a valid layout is not enough. A
    // layout made during the animation is marked unstable, which forces one more pass after it
    // ends.
    if (layoutValid && !animating && layoutStable) return;
    const GainAxis axis = controller.gainAxis();
    handleX = roundToInt(controller.xOfLog2(values[Frequency]));
    gainY = roundToInt(axis.row(values[Gain]));
    const int k = shapeKind();
    float g = 0.0f;
    // Bells sit on their gain row. Cuts show Q as height, and shelves use half their gain, so a 12
    // dB shelf has its handle at 6 dB, midway up the step.
    switch (k) {
    case AnalogFilterPrototype::Bell: handleY = gainY; layoutValid = true; layoutStable = !animating; return;
    case AnalogFilterPrototype::LowCut:
    case AnalogFilterPrototype::HighCut: g = slopeItem() == 0 ? 0.0f : getDragGain(); break;
    case AnalogFilterPrototype::LowShelf:
    case AnalogFilterPrototype::HighShelf: g = values[Gain] * 0.5f; break;
    case AnalogFilterPrototype::TiltShelf: g = values[Gain]; break;
    default: g = 0.0f; break;
    }
    handleY = roundToInt(axis.row(g));
    layoutValid = true;
    layoutStable = !animating;
}

// Just marks the caches stale, so several edits between two frames cost one rebuild.
void EQController::Curve::invalidate() {
    responseValid = false;
    layoutValid = false;
}

void EQController::Curve::updateResponse() {
    if (responseValid && !controller.isRangeAnimating() && layoutStable) return;
    computeResponse();
}

// Samples the filter's magnitude at the table's frequencies, converts it to decibels and then to
// pixel rows. It replaces the vectors that the graph tables point into, so refreshTables has to
// follow.
void EQController::Curve::computeResponse() {
    const std::vector<float>& table = controller.getFrequencyTable();
    const int n = int(table.size());
    // A linear magnitude of 1 is 0 dB, so the buffer starts out flat.
    responseDb.assign(size_t(n), 1.0f);
    curveRows.resize(size_t(n));
    // The layout first: the curve is centred on the handle's column and row.
    layoutValid = false;
    updateLayout();
    const GainAxis axis = controller.gainAxis();
    // Frequency and gain are read back from the rounded handle column and gain row, not from the
    // exact values, so that the drawn peak meets the handle to the pixel.
    const float fc = std::exp2(controller.log2AtX(float(handleX)));
    const float g = axis.gainAt(float(gainY));
    const int kind = shapeKind();
    AnalogFilterPrototype prototype;
    designBandPrototype(kind, slopeItem(), g, filterQ(), double(fc), prototype);
    if (n > 0) {
        prototype.getMagnitudes(table.data(), responseDb.data(), n);
        // The zero of a notch is narrow and may fall between two sampled frequencies, so its
        // column is forced to 0. The bounds test keeps a handle outside the view from writing
        // beyond the table, and the 2 is the graph offset.
        if (kind == AnalogFilterPrototype::Notch && handleX >= 0 && handleX <= controller.getWidth() - 1)
            responseDb[size_t(handleX + 2)] = 0.0f;
        // Rounds the length up to a multiple of four for the vector conversion: 1001 becomes 1004.
        // The extra entries are set to 1, a valid input for a logarithm, and are not copied back.
        const int padded = (n + 3) & ~3;
        if (dbScratch.size() != padded) dbScratch.resize(padded);
        float* scratch = dbScratch.data();
        std::copy(responseDb.begin(), responseDb.end(), scratch);
        std::fill(scratch + n, scratch + padded, 1.0f);
        linearToDecibels(scratch, scratch, padded);
        std::copy(scratch, scratch + n, responseDb.begin());
        // The controller's gain scale applies to shapes with gain; cuts, notches and band-passes
        // keep a fixed factor.
        const float scale = hasGain() ? controller.gainScale.get() * 0.5f : 0.5f;
        for (float& v : responseDb) v *= scale;
        axis.rows(responseDb.data(), curveRows.data(), n);
    }
    refreshTables();
    responseValid = true;
    layoutStable = !controller.isRangeAnimating();
}

// Sends all three values in each phase, since one drag can change any of them. That gives each
// parameter a matching start and end even when its value stays put.
void EQController::Curve::sendEdits(int phase) {
    GenericPluginInterface& w = controller.getWindow();
    for (int i : {int(Frequency), int(Gain), int(Q)}) w.notifyParameterEdit(phase, parameters[i]->getIndex(), values[i]);
}

// Phase 0 stores the references, phase 1 applies the movement and phase 2 ends the drag. In mode 1
// a vertical move changes gain, or Q on shapes without gain; in mode 2 it changes Q on shapes with
// gain.
void EQController::Curve::drag(int phase, gui::Point point, std::uint32_t mods) {
    if (!selected || !allParametersSet) return;
    const bool ctrl = (mods & gui::ModCtrl) != 0;
    const bool shift = (mods & gui::ModShift) != 0;
    const int kind = shapeKind();
    const bool bandKind = kind == AnalogFilterPrototype::Notch || kind == AnalogFilterPrototype::BandPass;
    int mode;
    if (!bandKind) {
        mode = ctrl ? 2 : 1;
    } else if (ctrl) {
        mode = 1;
    } else {
        mode = 1;
        // A notch or band-pass normally takes vertical movement as Q. If another kind of shape is
        // selected too, mode 2 makes this band ignore it, so its Q stays put while the others
        // change gain. With Ctrl the others change Q, and this band joins in through mode 1.
        for (int b = 0; b < controller.curveCount(); ++b) {
            const Curve& c = controller.curve(b);
            if (b == index || !c.selected || !c.isInUse()) continue;
            const int k = c.shapeKind();
            if (k != AnalogFilterPrototype::Notch && k != AnalogFilterPrototype::BandPass) mode = 2;
        }
    }
    // Toggling Shift sets a new anchor at the present position. Without it, a handle dragged 100
    // pixels would jump back to 10 as soon as the factor of 0.1 applied to the whole distance.
    if (phase == 0 || shift != shiftAtAnchor) {
        pressX = point.x;
        refHandleX = controller.xOfLog2(values[Frequency]);
    }
    // The vertical reference is renewed on a mode change too, because movement made for gain must
    // not be counted again for Q.
    if (phase == 0 || shift != shiftAtAnchor || mode != dragMode) {
        refY = point.y;
        refGain = hasGain() ? values[Gain] : qAsGain(values[Q]);
        refQ = values[Q];
    }
    dragMode = mode;
    shiftAtAnchor = shift;
    float dx = float(point.x - pressX), dy = float(point.y - refY);
    if (shift) {
        dx *= 0.1f;
        dy *= 0.1f;
    }
    if (phase == 1) {
        values[Frequency] = std::clamp(controller.log2AtX(refHandleX + dx), parameters[Frequency]->getMinimum(),
                                       parameters[Frequency]->getMaximum());
        const GainAxis axis = controller.gainAxis();
        const float r = axis.range;
        if (dragMode == 2) {
            if (hasGain()) {
                if (kind == AnalogFilterPrototype::Bell) {
                    // Makes the Q direction follow the side of the 0 dB line: the sign flips for a
                    // negative gain. With a positive dragRatio and gain, moving down 40 pixels
                    // adds 0.2 knob units, or 0.02 with Shift.
                    float s = dragRatio > 0.0f ? 1.0f : (dragRatio < 0.0f ? -1.0f : 0.0f);
                    if (values[Gain] < 0.0f) s = -s;
                    values[Q] += dy * 0.005f * s;
                } else {
                    values[Q] += dy * -0.005f;
                }
                values[Q] = std::clamp(values[Q], parameters[Q]->getMinimum(), parameters[Q]->getMaximum());
                // Q accumulates step by step here, so the reference follows the pointer; otherwise
                // each event would add the whole distance again.
                refY = point.y;
                applyGainQInteraction(2);
            } else if (isCutShape() && !controller.soloDragActive && slopeItem() != 0) {
                // A Ctrl-drag of a cut changes its Q as the plain drag does.
                const float d = dy * (float(axis.half) / r) * (controller.rangeAtPress / r);
                values[Q] = gainAsQ(axis.gainAt(axis.row(refGain) + d));
            }
        } else {
            // Works in rows from the gain at the anchor and converts back at the end, so rounding
            // doesn't build up over many events.
            const float y0 = axis.row(refGain);
            float d;
            if (bandKind) {
                // Scales the travel by maximum gain over visible range, so Q is reached at the
                // same rate whatever the zoom: with a maximum of 30 and a range of 12, one pixel
                // counts as 2.5 rows.
                d = dy * parameters[Gain]->getMaximum() / r;
                if (kind == AnalogFilterPrototype::BandPass) d = -d;
            } else {
                d = dy * dragRatio;
                if (controller.grabMode != 0) {
                    const float levelSpan = controller.topLevel - controller.bottomLevel;
                    const int plotH = controller.getHeight() - 2 * controller.margin - controller.plotTopInset -
                                      controller.plotBottomInset - controller.scaleHeight - 1;
                    // Converts travel on the level scale into travel on the gain axis. With 5 rows
                    // per dB on the gain axis and 300 pixels showing 120 levels, that is 5 / 2.5,
                    // so the movement doubles. The guards avoid dividing by zero.
                    if (levelSpan != 0.0f && plotH > 0) d *= (float(axis.half) / r) / (float(plotH) / levelSpan);
                } else {
                    // Keeps the decibels per pixel as they were at the press if the range changes
                    // mid-drag: going from 12 to 24 halves the rows, each of which is now worth
                    // twice as much.
                    d *= controller.rangeAtPress / r;
                }
            }
            const float g = std::clamp(axis.gainAt(y0 + d), parameters[Gain]->getMinimum(),
                                       parameters[Gain]->getMaximum());
            if (hasGain()) {
                // A solo drag moves the frequency alone, so the gain and the Q tied to it are left
                // as they are.
                if (!controller.soloDragActive) {
                    values[Gain] = g;
                    applyGainQInteraction(1);
                }
            } else if (!(isCutShape() && (controller.soloDragActive || slopeItem() == 0))) {
                values[Q] = std::clamp(gainAsQ(g), parameters[Q]->getMinimum(), parameters[Q]->getMaximum());
            }
        }
        // The values were written straight into the cache, past setValue, so the stale marks it
        // would have set are needed here.
        invalidate();
        controller.invalidateSumCurves();
        showValuesIfHovered();
    }
    // Cleared before the final edits go out, so that onParameterChanged accepts outside changes
    // again from then on.
    if (phase == 2) dragMode = 0;
    sendEdits(phase);
}

// Ties gain and Q together on bells: after a gain change (1) Q follows, after a Q change (2) gain
// follows. Both are computed from refGain and refQ rather than from the last result, so the caller
// must set these references first and small steps don't add up.
void EQController::Curve::applyGainQInteraction(int changed) {
    if (!controller.gainQInteraction || shapeKind() != AnalogFilterPrototype::Bell) return;
    if (changed == 1) {
        float q = interactionQForGain(refQ, refGain, values[Gain]);
        q = std::clamp(q, parameters[Q]->getMinimum(), parameters[Q]->getMaximum());
        if (std::fabs(q - values[Q]) > kEpsilon) {
            values[Q] = q;
            invalidate();
            controller.invalidateSumCurves();
        }
    } else if (changed == 2) {
        values[Gain] = interactionGainForQ(refGain, refQ, values[Q]);
        invalidate();
        controller.invalidateSumCurves();
    }
}

// Turns the wheel into slope steps for cuts and into Q for other shapes.
void EQController::Curve::wheel(int phase, std::uint32_t mods, float amount) {
    if (phase != 1 || !allParametersSet) return;
    GenericPluginInterface& w = controller.getWindow();
    if (isCutShape()) {
        // With a mixed selection the wheel is meant for Q, so cuts drop out here and keep their
        // slope.
        for (int b = 0; b < controller.curveCount(); ++b) {
            const Curve& c = controller.curve(b);
            if (c.selected && c.isInUse() && !c.isCutShape()) return;
        }
        wheelMapper.steps = int(parameters[Slope]->getMaximum() - parameters[Slope]->getMinimum());
        const int steps = wheelMapper.mapWheel(amount, mods);
        // Slope is a list position, so it is rounded before whole steps are added: 3 plus 2 steps
        // is 5, held at the last item beyond that.
        values[Slope] = std::clamp(std::round(values[Slope]) + float(steps), parameters[Slope]->getMinimum(),
                                   parameters[Slope]->getMaximum());
        invalidate();
        w.notifyParameterEdit(1, parameters[Slope]->getIndex(), values[Slope]);
    } else {
        values[Q] += amount * ((mods & gui::ModShift) ? 0.2f : 2.0f);
        values[Q] = std::clamp(values[Q], parameters[Q]->getMinimum(), parameters[Q]->getMaximum());
        if (shapeKind() == AnalogFilterPrototype::Bell && controller.gainQInteraction) {
            // Mode 3 marks a run of wheel steps. Its first event stores the references and later
            // ones reuse them, until a drag sets another mode.
            if (dragMode != 3) {
                dragMode = 3;
                refQ = values[Q];
                refGain = values[Gain];
            }
            applyGainQInteraction(2);
            w.notifyParameterEdit(1, parameters[Gain]->getIndex(), values[Gain]);
        }
        invalidate();
        w.notifyParameterEdit(1, parameters[Q]->getIndex(), values[Q]);
    }
    controller.invalidateSumCurves();
    showValuesIfHovered();
}

// Missing shared settings count as displays being on. MIDI learn suppresses the display.
void EQController::Curve::showValuesIfHovered() {
    GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings();
    if ((shared && !shared->showComponentDisplays) || controller.getWindow().midiLearnActive) return;
    if (controller.hoveredBand != index) return;
    controller.showBandValues(index);
    // Asking for the display doesn't guarantee that it shows this band, so that is tested before
    // its text is replaced.
    if (controller.valueDisplay && controller.valueDisplayShown && controller.shownBand == index) {
        fillValueDisplay(*controller.valueDisplay);
        controller.valueDisplay->refresh(true);
    }
}

// Sets up a fresh band from a click by writing the real parameters, then loads the cache from
// them. The position picks the shape, and origin tells whether the click came from the sum curve
// or the piano, which changes some of the choices.
void EQController::Curve::initAt(gui::Point point, int origin, std::optional<StereoPlacement> placementValue) {
    if (!allParametersSet) return;
    const gui::Rect content = [&] {
        gui::Rect r;
        controller.getContentRect(r);
        return r;
    }();
    const int W = content.right - content.left, Hh = content.bottom - content.top;
    const int a = int(float(W) * 0.15384616f), b = int(float(W) * 0.102564104f);
    const int tolerance = int(float(Hh) * 0.1f);
    int kind;
    // The order of tests matters: the bottom fifth wins over the sides, and the narrow cut strips
    // are tested before the wider shelf strips that contain them. At a width of 1000, x below 102
    // gives a low cut, 102 to 152 a low shelf, 847 to 897 a high shelf and 898 upwards a high cut.
    // On the sum curve the cut strips become shelves.
    if (controller.grabMode != 0) kind = AnalogFilterPrototype::Bell;
    else if (point.y >= Hh - int(float(Hh) * 0.2f)) kind = AnalogFilterPrototype::Notch;
    else if (point.x < b && origin != FromSumCurve) kind = AnalogFilterPrototype::LowCut;
    else if (point.x < a) kind = AnalogFilterPrototype::LowShelf;
    else if (point.x >= W - b && origin != FromSumCurve) kind = AnalogFilterPrototype::HighCut;
    else if (point.x >= W - a) kind = AnalogFilterPrototype::HighShelf;
    else kind = AnalogFilterPrototype::Bell;

    float f = controller.log2AtX(float(point.x));
    if (origin == FromPiano) {
        // Snaps to the nearest semitone, with note 69 at 440 Hz. A click at 450 Hz gives 69.39,
        // which rounds to 69 and lands on 440.
        const int note = roundToInt((f - kLog2Of440) * 12.0f + 69.0f);
        f = float(note - 69) * 0.083333336f + kLog2Of440;
    }
    parameters[Frequency]->setValue(f, 0);
    static_cast<EQParameterSet::ShapeParameter*>(parameters[Shape])
        ->setEnumValue(static_cast<AnalogFilterPrototype::Shape>(kind));
    parameters[State]->setValue(float(ItemEnableState::Enabled), 0);
    float place;
    if (placementValue) {
        place = float(*placementValue);
    } else {
        // Without a given placement, a stereo controller copies that of the band selected before
        // the click, provided it exists, is in use and isn't this one.
        place = parameters[Placement]->getDefaultValue();
        if (controller.isStereo() && controller.bandBeforeClick >= 0 &&
            controller.bandBeforeClick < controller.curveCount() && controller.bandBeforeClick != index &&
            controller.curve(controller.bandBeforeClick).isInUse())
            place = float(controller.curve(controller.bandBeforeClick).placement());
    }
    parameters[Placement]->setValue(place, 0);
    parameters[Slope]->setValue(1.0f, 0);

    const GainAxis axis = controller.gainAxis();
    float g = axis.gainAt(float(point.y));
    const bool cut = kind == AnalogFilterPrototype::LowCut || kind == AnalogFilterPrototype::HighCut;
    if (kind == AnalogFilterPrototype::Notch) {
        parameters[Gain]->setValue(0.0f, 0);
        parameters[Q]->setValue(qToKnob(5.0f), 0);
    } else if (cut) {
        parameters[Gain]->setValue(0.0f, 0);
        // A click within a tenth of the height of the 0 dB row counts as exactly 0 dB, so a
        // roughly centred click gives a cut the neutral Q. At a height of 400 that is 40 pixels
        // either way.
        if (std::abs(point.y - roundToInt(axis.row(0.0f))) <= tolerance) g = 0.0f;
        parameters[Q]->setValue(parameters[Q]->fromNormalized(parameters[Gain]->toNormalized(g)), 0);
    } else {
        parameters[Gain]->setValue(g, 0);
        // Shelves start with a fixed, low Q. In grab mode a bell's Q grows with x: at a width of
        // 1000, x = 500 gives 8. A bell made on the sum curve is fitted to its neighbours, and
        // other shapes take the default.
        if (kind == AnalogFilterPrototype::LowShelf || kind == AnalogFilterPrototype::HighShelf)
            parameters[Q]->setValue(qToKnob(0.3f), 0);
        else if (controller.grabMode != 0)
            parameters[Q]->setValue(qToKnob(float(point.x) * 15.0f / float(W) + 0.5f), 0);
        else if (origin == FromSumCurve)
            parameters[Q]->setValue(qToKnob(controller.fitQToNeighbours(point.x, StereoPlacement(int(place)))), 0);
        else
            parameters[Q]->resetToDefault();
    }
    // The cache and the handle must match the new parameters before the caller goes on, for
    // instance into a drag.
    reloadValues();
    updateLayout();
}

// The cache goes first, so setValue passes on the focus and a reload caused by the parameter write
// finds no difference.
void EQController::Curve::release() {
    if (!isInUse() || !allParametersSet) return;
    setValue(State, float(ItemEnableState::Unused));
    parameters[State]->setValue(float(ItemEnableState::Unused), 0);
}

bool EQController::Curve::containsPoint(gui::Point point) {
    if (point.x < 0 || point.x > controller.getWidth() - 1) return false;
    updateResponse();
    const float c = curveGraph.evaluate(float(point.x));
    const float z = controller.gainAxis().row(0.0f);
    const float y = float(point.y);
    // Rows grow downwards. Shapes with gain and notches are hit between the curve and the 0 dB
    // row: with the curve at 60 and zero at 100, y from 60 to 100 counts. Cuts and band-passes are
    // hit anywhere below the curve.
    if (hasGain() || shapeKind() == AnalogFilterPrototype::Notch)
        return (y >= std::min(c, z) && y <= std::max(c, z));
    return y > c;
}

// Tells the properties apart by address, and keeps the controller's selectedBand in step with
// focus and selection.
void EQController::Curve::propertyChanged(const void* property) {
    auto lock = controller.createLock();
    gui::Animator* a = controller.animator();
    if (property == &color) {
        handleBitmapsValid = false;
    } else if (property == &focused) {
        if (focused) controller.selectedBand = index;
        else if (controller.selectedBand == index) controller.selectedBand = -1;
    } else if (property == &hovered) {
        // An idle curve rests at 128, not 0, so it stays visible; drawCurve measures its hover
        // fill from that level.
        if (a) gui::animate(*a, hoverAlpha, hovered ? 255 : 128, &controller, 400);
        else hoverAlpha = hovered ? 255 : 128;
        controller.updateIdleAlpha();
    } else if (property == &selected) {
        // Focus requires a selected band in use. The next line makes the first selected band the
        // controller's choice when there is none yet.
        if (!selected || !isInUse()) focused = false;
        if (selected && isInUse() && controller.selectedBand < 0) controller.selectedBand = index;
        // A rubber band can change the selection quickly as it moves, so its fades are kept short.
        const int duration = controller.dragState == RubberBand ? 50 : 250;
        if (a) gui::animate(*a, handleAlpha, selected ? 255 : 0, &controller, duration);
        else handleAlpha = selected ? 255 : 0;
        controller.updateIdleAlpha();
        controller.updateSelectionCentre();
        if (controller.centreConnection.isChanged()) controller.dropCentreNotice = true;
        controller.selectionConnection.markChanged();
    }
    controller.invalidate();
}

// Colouring is put off until a handle is drawn, so repeated colour changes cost one pass.
void EQController::Curve::refreshHandleBitmaps() {
    if (handleBitmapsValid) return;
    if (controller.peakImage) peakBitmap->colorize(*controller.peakImage, color, 0);
    if (controller.selectImage) selectBitmap->colorize(*controller.selectImage, color, 0);
    handleBitmapsValid = true;
}

void EQController::Curve::drawCurve(gui::Canvas& canvas) {
    const bool visible = (allParametersSet && isInUse()) || (controller.matchAlpha > 0 && appearAlpha > 0);
    if (!visible) return;
    updateResponse();
    const gui::Color c = color;
    // Selection lifts the line from its hover level to full: 128 with handleAlpha 255 gives 255,
    // and with 0 it stays 128.
    const int t = hoverAlpha + (255 - hoverAlpha) * handleAlpha / 255;
    int lineAlpha = mul(t, c.a);
    int fillAlpha = 0;
    // Hovering adds up to 90 to the fill and selection up to 60, so an idle band has none. The
    // lower bound of 0 covers a hoverAlpha still below 128.
    if (isEnabled() && !controller.bypassed)
        fillAlpha = mul(std::max(0, (hoverAlpha - 128) * 90 / 127 + handleAlpha * 60 / 255), c.a);
    else
        lineAlpha /= 2;
    const int dim = std::max(controller.grabAlpha, controller.matchAlpha);
    // Grab and match views dim the line to about half, 255 down to 128, while the fill fades out
    // entirely.
    lineAlpha = mul(lineAlpha, 128 + (255 - dim) / 2);
    fillAlpha = mul(fillAlpha, 255 - dim);
    gui::Color line = withAlpha(c, lineAlpha);
    if (controller.matchAlpha > 0) {
        const int k = controller.matchAlpha;
        const int target = mul(appearAlpha / 2, c.a);
        line.a = static_cast<std::uint8_t>(lineAlpha + (target - lineAlpha) * k / 255);
    }
    const bool soloed = controller.soloAlpha > 0 && controller.soloBand == index;
    if (controller.soloAlpha > 0 && !soloed) {
        // At full solo the other bands keep 64 of 255 of their line and lose their fill.
        line.a = static_cast<std::uint8_t>(mul(line.a, 255 - controller.soloAlpha * 191 / 255));
        fillAlpha = mul(fillAlpha, 255 - controller.soloAlpha);
    }
    const gui::Rect plot = controller.plotRect();
    const int kind = shapeKind();
    if (!soloed || kind == AnalogFilterPrototype::TiltShelf) {
        drawInRect(canvas, plot, line, withAlpha(c, fillAlpha));
        return;
    }
    // The soloed band: its pass region full, the outer strips dimmed (not on an open side).
    const auto edges = computeBandEdges(filterQ(), std::exp2(values[Frequency]), kind, slopeItem());
    const int x1 = std::clamp(roundToInt(controller.xOfLog2(std::log2(edges.first))), plot.left, plot.right);
    // Limited from below by x1, so the middle strip can't get a negative width.
    const int x2 = std::clamp(roundToInt(controller.xOfLog2(std::log2(edges.second))), x1, plot.right);
    const bool openLow = kind == AnalogFilterPrototype::LowShelf || kind == AnalogFilterPrototype::LowCut;
    const bool openHigh = kind == AnalogFilterPrototype::HighShelf || kind == AnalogFilterPrototype::HighCut;
    const int outer = fillAlpha * (255 - controller.soloAlpha * 191 / 255) / 255;
    // Draws the whole curve through a narrowed clip. Passing the full plot each time keeps the
    // gradient and line continuous across the strips.
    auto strip = [&](int l, int r, int a) {
        gui::Canvas::State saved(canvas);
        gui::Rect clip = canvas.clip;
        clip = gui::Rect{std::max(clip.left, l), clip.top, std::min(clip.right, r), clip.bottom};
        canvas.clip = clip;
        drawInRect(canvas, plot, line, withAlpha(c, a));
        saved.restore();
    };
    strip(plot.left, x1, openLow ? fillAlpha : outer);
    strip(x1, x2, fillAlpha);
    strip(x2, plot.right, openHigh ? fillAlpha : outer);
    if (controller.soloBorderBitmap && controller.soloBorderImage) {
        const int bw = controller.soloBorderImage->getWidth();
        const gui::Rect src = controller.soloBorderImage->getBounds();
        if (!openLow)
            canvas.blitNineSlice(*controller.soloBorderBitmap, src, gui::Rect{x1 - bw, plot.top, x1, plot.bottom},
                                 controller.soloAlpha, 0);
        if (!openHigh)
            canvas.blitNineSlice(*controller.soloBorderImage, src, gui::Rect{x2, plot.top, x2 + bw, plot.bottom},
                                 controller.soloAlpha, 0);
    }
}

// Fills between the curve and the 0 dB row in two halves, each with its own gradient; cuts and
// band-passes get one fill below the curve that fades to clear at the bottom.
void EQController::Curve::drawInRect(gui::Canvas& canvas, const gui::Rect& rect, gui::Color line, gui::Color fill) {
    const gui::Color clear(0, 0, 0, 0);
    const int kind = shapeKind();
    if (isCutShape() || kind == AnalogFilterPrototype::BandPass) {
        gui::GraphStyle style(curveGraph, line, clear, fill, 1.0f);
        style.bottom = clear;
        canvas.drawGraph(style, rect, gui::Point{rect.left, rect.top});
        return;
    }
    const int z = int(controller.gainAxis().row(0.0f));
    const gui::Color zFill = withAlpha(fill, fill.a * 150 / 255);
    // A bell needs the half on its gain's side, and a gain of exactly 0 counts as upper. Notches
    // use the lower half, while shelves and tilts can cross the 0 dB row and use both.
    const bool upper = kind != AnalogFilterPrototype::Notch && (kind != AnalogFilterPrototype::Bell || values[Gain] >= 0.0f);
    const bool lower = kind == AnalogFilterPrototype::Notch || kind != AnalogFilterPrototype::Bell || values[Gain] < 0.0f;
    if (upper) {
        // Both halves include row z, so a line running along 0 dB isn't cut through: with z = 100
        // this one ends after row 100 and the lower one starts there.
        const gui::Rect r{rect.left, rect.top, rect.right, std::min(rect.bottom, z + 1)};
        if (r.bottom > r.top) {
            gui::GraphStyle style(curveGraph, line, clear, fill, 1.0f);
            style.bottom = zFill;
            canvas.drawGraph(style, r, gui::Point{r.left, r.top});
        }
    }
    if (lower) {
        const gui::Rect r{rect.left, std::max(rect.top, z), rect.right, rect.bottom};
        if (r.bottom > r.top) {
            gui::GraphStyle style(curveGraph, line, fill, clear, 1.0f);
            style.top = zFill;
            canvas.drawGraph(style, r, gui::Point{r.left, r.top});
        }
    }
}

void EQController::Curve::drawHandle(gui::Canvas& canvas) {
    const bool visible = (allParametersSet && isInUse()) || (controller.matchAlpha > 0 && appearAlpha > 0);
    if (!visible) return;
    updateLayout();
    const int dim = std::max(controller.grabAlpha, controller.matchAlpha);
    const gui::Color c = color;
    const int kind = shapeKind();
    // These handles can sit away from the curve, so a vertical line links the two.
    if (!hasGain() || kind == AnalogFilterPrototype::TiltShelf) {
        updateResponse();
        const int y2 = int(curveGraph.evaluate(float(handleX)));
        canvas.drawVerticalLine(handleX, handleY, y2, withAlpha(c, c.a / 2 * (255 - dim) / 255));
    }
    int alpha = (isEnabled() && !controller.bypassed) ? 255 : 128;
    alpha = alpha * (255 - dim) / 255;
    if (controller.matchAlpha > 0) alpha += (appearAlpha - alpha) * controller.matchAlpha / 255;
    if (controller.soloAlpha > 0 && controller.soloBand != index)
        alpha = alpha * (255 - controller.soloAlpha * 191 / 255) / 255;
    if (controller.isStereo() && placement() != StereoPlacement::Stereo) {
        const bool ms = controller.channelMode != 0;
        gui::Bitmap* label = placement() == StereoPlacement::LeftOrMid ? controller.labelImages[ms ? 2 : 0]
                                                                       : controller.labelImages[ms ? 3 : 1];
        if (label) {
            const int w = label->getWidth(), h = label->getHeight();
            // The first placement's label goes to the left of the handle and the other's to the
            // right, so the side itself tells them apart.
            const int left = placement() == StereoPlacement::LeftOrMid ? handleX - w : handleX;
            canvas.blit(*label, gui::Rect{left, handleY - h / 2, left + w, handleY - h / 2 + h}, gui::Point{0, 0}, alpha);
        }
    }
    refreshHandleBitmaps();
    auto centred = [&](gui::Bitmap& b, int a) {
        const int w = b.getWidth(), h = b.getHeight();
        if (w <= 0 || h <= 0 || a <= 0) return;
        canvas.blit(b, gui::Rect{handleX - w / 2, handleY - h / 2, handleX - w / 2 + w, handleY - h / 2 + h},
                    gui::Point{0, 0}, a);
    };
    // The selection mark goes first so that the peak image stays on top of it.
    if (handleAlpha > 0) centred(*selectBitmap, handleAlpha * alpha / 255);
    centred(*peakBitmap, alpha);
}

// Rows are filled in sequence through a running index, so leaving out the note or gain line moves
// the following ones up without a gap.
void EQController::Curve::fillValueDisplay(EQParameterValueDisplay& display) {
    int item = 0;
    display.getText(item++).text = formatParameter(Frequency);
    if (display.showNoteLine) display.getText(item++).text = formatNoteFromLog2Frequency(values[Frequency]);
    if (hasGain()) display.getText(item++).text = formatParameter(Gain);
    display.getText(item++).text = "Q: " + formatParameter(Q);
}

std::string EQController::Curve::formatParameter(int i) const {
    // At slope item 0 a cut's Q can't be dragged, so a fixed text replaces the stored value.
    if (i == Q && isCutShape() && slopeItem() == 0) return "1.0";
    if (!parameters[i]) return std::string();
    return parameters[i]->formatValue(values[i]);
}

// Relies on the stored handle position, so the layout should be up to date before the call.
void EQController::Curve::placeValueDisplay(EQParameterValueDisplay& display) {
    const gui::Point offset = controller.getRootOffset();
    gui::Rect anchor = handleRect();
    // The handle is in the controller's coordinates, but placement happens in the window's, hence
    // the root offset here and in the bounds.
    anchor = gui::Rect{anchor.left + offset.x, anchor.top + offset.y, anchor.right + offset.x, anchor.bottom + offset.y};
    const int side = hasGain() && values[Gain] < 0.0f ? 3 : 2;
    const gui::Rect plot = controller.plotRect();
    const gui::Rect& m = controller.valueDisplayMargins;
    GainAxis axis = controller.gainAxis();
    // The area ends below the row of the lowest visible gain instead of at the plot's bottom edge.
    const int bottom = int(axis.row(-controller.gainRange)) + controller.margin;
    const gui::Rect bounds{plot.left + offset.x - m.left, plot.top + offset.y - m.top, plot.right + offset.x + m.right,
                           bottom + offset.y + m.bottom};
    controller.getWindow().placeBeside(display, anchor, side, 8, bounds);
}

} // namespace editor
