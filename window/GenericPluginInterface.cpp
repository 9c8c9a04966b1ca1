/*
 * Ties a plug-in model, the host's listener and a tree of controls together. Model notices are
 * queued by pluginNotification and handled in onInterfaceEvent, which refreshes controls from the
 * model. Edits go the other way: a control reports to valueControlEdited, and handleControlEdit
 * sends values to the host for its parameter and those linked behind it. The vectors controls and
 * links, both indexed by parameter, hold the bindings; attachControl must bind a control before
 * linkParameter can use it. Teardown unhooks the model first and deletes the tree late.
 */
#include "window/GenericPluginInterface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "framework/ControllerMapping.h"
#include "framework/PluginParameter.h"
#include "framework/PluginState.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/BitmapFiler.h"
#include "gui/Dialog.h"
#include "gui/Menu.h"
#include "gui/ImageLabel.h"
#include "gui/ImageSource.h"
#include "gui/PopupButton.h"
#include "gui/Text.h"
#include "gui/RootControl.h"
#include "window/ComponentPresetHandler.h"
#include "window/MidiLearnController.h"
#include "window/ParameterControls.h"

using namespace framework;

namespace window {

// Keeps the controls vector free of dangling pointers: attachControl links this object to the
// control it binds, and the control's destruction then arrives here and empties its slot. The
// window's destructor drops it before the tree, so the deletion of the whole tree does not come
// back through it.
class GenericPluginInterface::ControlWatch : public gui::Component {
public:
    ControlWatch(gui::UserInterface& ui, GenericPluginInterface& window) : gui::Component(ui), window(window) {}
    void componentDeleted(gui::Component* component) override { window.forgetControl(component); }

private:
    GenericPluginInterface& window;
};

// The model must not be null, because the notice flags are sized from its parameter count. One
// flag more than the count is allocated, for notices that carry index -1.
GenericPluginInterface::GenericPluginInterface(gui::UserInterface* userInterface, GenericPlugin* model,
                                               InterfaceListener* interfaceListener,
                                               const std::string& backgroundImageName)
    : ui(userInterface), backgroundImageName(backgroundImageName), interfaceListener(interfaceListener),
      model(model), noticeFlagCount(std::max<int32_t>(0, model->getParameterCount())),
      noticePending(new std::atomic<bool>[size_t(noticeFlagCount) + 1]())
{
    // Listening can start before the links and controls are set up: pluginNotification needs only
    // ui and the notice flags, which the initialiser list has made.
    ui->addListener(this);
    model->setListener(this);
    attached = true;
    if (gui::RootControl* root = ui->getRootControl())
        root->resized.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::onRootResized));
    if (GenericPlugin::UndoHistory* history = model->getUndoHistory())
        history->pushInitialState();
    if (GenericPlugin::CompareStates* states = model->getCompareStates())
        if (!states->isInitialized())
            states->initialize();
    gui::setPngGammaFactor(1.0f);
    applyBackgroundImage();
    presetMenu.reset(ui->createPopupMenu());
    midiMenu.reset(ui->createPopupMenu());
    helpMenu.reset(ui->createPopupMenu());
    if (presetMenu)
        presetMenu->opening.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::buildPresetMenu));
    if (midiMenu)
        midiMenu->opening.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::buildMidiMenu));
    if (helpMenu)
        helpMenu->opening.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::buildHelpMenu));
    const int32_t count = std::max<int32_t>(0, model->getParameterCount());
    links.resize(size_t(count));
    controls.assign(size_t(count), nullptr);
    controlWatch = std::make_unique<ControlWatch>(*ui, *this);
    layoutBuilder.window = this;
    layoutBuilder.parent = layoutBuilder.root = ui->getRootControl();
    // Held by a raw pointer and deleted by hand in the destructor, ahead of the root it is a child
    // of.
    valueDisplay = new ParameterValueDisplay(*this);
    valueDisplay->parent = ui->getRootControl();
    valueDisplay->getText(0).bold = true;
    valueDisplay->getText(1).bold = false;
    createComponentPresetHandlers();
}

GenericPluginInterface::~GenericPluginInterface()
{
    detachFromModel();
    ui->removeListener(this);
    if (gui::RootControl* root = ui->getRootControl())
        root->resized.setHandler(nullptr);
    delete valueDisplay;
    valueDisplay = nullptr;
    // A dialog waiting for its deletion and the MIDI-learn overlay are children of the root; the
    // tree deletes them. Nothing of the window may be called back meanwhile.
    pendingDialog = nullptr;
    midiLearnOverlay = nullptr;
    presetMenu.reset();
    midiMenu.reset();
    helpMenu.reset();
    componentPresetHandlers.clear();
    images.clear();
    // The animator stops, and goes after the tree: animated controls (the overlay, dialogs)
    // unbind themselves from it in their destructors. It survives the loss of its timer.
    if (animator)
        animator->running = false;
    // These controls live on until ui is reset below. With their listener cleared they cannot
    // report an edit to a half-destroyed window.
    for (gui::ValueControl* c : controls)
        if (c && c->getListener() == this)
            c->setListener(nullptr);
    controls.clear();
    controlWatch.reset();
    ui.reset();
    animator.reset();
}

// The listener is cleared first and the wait comes second; in the other order a new notice could
// start after the count had reached zero. The attached flag makes a second call return at once, so
// the destructor can call this after an earlier detach.
void GenericPluginInterface::detachFromModel()
{
    if (!attached)
        return;
    attached = false;
    // No notice may reach a window being torn down; the model waits for running ones.
    if (model->getListener() == this)
        model->setListener(nullptr);
    while (model->getNotificationCount() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(GenericPlugin::kNotificationWaitMs));
}

CriticalSection* GenericPluginInterface::getUserInterfaceLock()
{
    gui::RootControl* root = ui->getRootControl();
    return root ? root->getLock() : nullptr;
}

// Index -1, the notice for all parameters, maps to the extra slot at the end: with 10 parameters,
// slots 0 to 9 are theirs and slot 10 is the common one. Other indexes out of range give null, and
// their notices are queued without being merged.
std::atomic<bool>* GenericPluginInterface::pendingFlag(int32_t index) const
{
    if (index == -1)
        return &noticePending[size_t(noticeFlagCount)];
    return index >= 0 && index < noticeFlagCount ? &noticePending[size_t(index)] : nullptr;
}

void GenericPluginInterface::pluginNotification(int32_t code, int32_t argument)
{
    if (code != GenericPlugin::kParametersChanged) {
        ui->pushEvent(code, argument);
        return;
    }
    // The refresh reads the values when it runs: one waiting notice per parameter is enough.
    std::atomic<bool>* flag = pendingFlag(argument);
    // The exchange sets the flag and returns its old value in one atomic step, so of two
    // simultaneous notices for a parameter only one is queued.
    if (flag && flag->exchange(true))
        return;
    // A notice that could not be queued gives its flag back. Left set, the flag would hold off
    // later notices for that parameter, since only the handling of a queued notice clears it.
    if (!ui->pushEvent(code, argument) && flag)
        flag->store(false);
}

void GenericPluginInterface::onInterfaceEvent(int32_t code, int32_t data)
{
    switch (code) {
    case kOpenUrlEvent:
        if (!storedUrl.empty() && getPlatformServices().shellOpen)
            getPlatformServices().shellOpen(storedUrl);
        break;
    case kOpenHelpFileEvent:
        openHelpFileNow();
        break;
    case kDeleteDialogEvent: {
        gui::Dialog* dialog = pendingDialog;
        // Cleared before the delete, so that code run by the dialog's destructor finds no pending
        // dialog.
        pendingDialog = nullptr;
        delete dialog;
        if (GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings())
            if (shared->showWelcomeHint.get())
                showWelcomeHint();
        break;
    }
    case kRefreshMidiLearnEvent:
        if (midiLearnOverlay)
            midiLearnOverlay->applyPendingAssignment();
        overlayRefreshPending = false;
        break;
    case kApplyInterfaceSizeEvent:
        applyInterfaceSize();
        break;
    case kAddUndoStepEvent:
        addUndoStep();
        break;
    case GenericPlugin::kParametersChanged:
        // Cleared first: a change from now on queues a new notice.
        if (std::atomic<bool>* flag = pendingFlag(data))
            flag->exchange(false);
        if (data == -1)
            refreshAllParameters();
        else
            onParameterChanged(data);
        break;
    case GenericPlugin::kPresetChanged:
        updatePresetLabel();
        break;
    case GenericPlugin::kProcessorEvent:
        // The controller number comes from MIDI input: only 0..127 name a controller.
        if (lastTouchedParameter != -1 && data >= 0 && data < ControllerMapping::kControllerCount &&
            lastTouchedParameter < getParameterCount())
            if (ControllerMapping* map = GenericPlugin::getControllerMapping())
                map->assign(data, uint32_t(lastTouchedParameter));
        onMidiActivity();
        break;
    case GenericPlugin::kStateRestored:
        onStatesChanged();
        break;
    case GenericPlugin::kControllerMappingChanged:
        model->saveControllerMapping();
        if (midiLearnOverlay)
            midiLearnOverlay->refreshAssignments();
        break;
    case GenericPlugin::kDisplayLayoutChanged:
        onDisplayLayoutChanged();
        break;
    default:
        break;
    }
}

// With an empty name, or an image that cannot be created or loaded, the background stays as it is.
void GenericPluginInterface::applyBackgroundImage()
{
    if (backgroundImageName.empty())
        return;
    std::unique_ptr<gui::Bitmap> image(ui->createBitmap());
    if (image && gui::loadImage(*image, backgroundImageName))
        ui->setBackgroundImage(*image);
}

// Expects the controls to be in place already. The value display was made in the constructor, so
// it is raised above controls added to the root since then, and the refreshes bring the controls
// in line with the model.
void GenericPluginInterface::onWindowReady()
{
    if (gui::RootControl* root = ui->getRootControl())
        root->bringToFront(valueDisplay);
    buildHelpMenu();
    refreshAllParameters();
    onDisplayLayoutChanged();
    onStatesChanged();
    if (gui::ImageLabel* label = getHelpHintLabel()) {
        resetHelpHint();
        label->visible = false;
    }
    if (GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings())
        if (shared->showWelcomeHint.get())
            showWelcomeHint();
}

// The first animator stays for the window's lifetime, because dialog buttons are given a pointer
// to it and a replacement would leave them with a deleted one. The window takes ownership of that
// first one; a later one is not taken over and remains the caller's.
void GenericPluginInterface::setAnimator(gui::Animator* newAnimator)
{
    if (animator)
        return;
    animator.reset(newAnimator);
    if (animator)
        animator->tick.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::pullDisplayData));
}

void GenericPluginInterface::pullDisplayData(NotifyEvent::Argument)
{
    // Display data is exchanged only while this window is the model's listener, so a detached
    // window leaves it alone.
    if (GenericPlugin::Adapter* adapter = model->getAdapter())
        if (model->getListener() == this)
            adapter->exchangeDisplayData();
    if (midiReceivers.empty())
        return;
    if (LockFreeQueue<GenericPlugin::EchoedMidi>* queue = model->getMidiEchoQueue()) {
        GenericPlugin::EchoedMidi m;
        // The queue is emptied on each tick, and a message goes to all receivers before the next
        // is popped, so they see messages in queue order.
        while (queue->pop(m))
            for (MidiMessageReceiver* r : midiReceivers)
                r->receiveMidiMessage(m.status, m.data1, m.data2);
    }
}

void GenericPluginInterface::loadImages(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        std::unique_ptr<gui::Bitmap> bitmap(ui->createBitmap());
        if (!bitmap)
            continue;
        // The result is not checked: a bitmap whose image fails to load is still added, which
        // keeps later images at the position of their names. Only a bitmap that cannot be created
        // is left out.
        gui::loadImage(*bitmap, name + ".png");
        images.push_back(std::move(bitmap));
    }
}

gui::ValueControl* GenericPluginInterface::getControl(int32_t index) const
{
    return validIndex(index) ? controls[size_t(index)] : nullptr;
}

// Binds control to the parameter's slot, or empties the slot when control is null. The new control
// is wired up first, then the old one loses its index and listener, and the slot is written last.
// Replacing a control also takes the parameter out of its chain, so links have to be made after
// this call.
void GenericPluginInterface::attachControl(AbstractPluginParameter* parameter, gui::ValueControl* control, int32_t)
{
    if (!parameter)
        return;
    const int32_t i = parameter->getIndex();
    if (!validIndex(i))
        return;
    if (control) {
        if (controls[size_t(i)] == control)
            return;
        const int32_t bound = control->parameterIndex.get();
        if (bound != -1 && validIndex(bound))
            detachControl(model->getParameter(bound), control);
        configureForParameter(*control, *parameter);
        control->parameterIndex = i;
        control->setListener(this);
        gui::Component::link(*controlWatch, *control);
        control->rightClicked.setHandler(
            NotifyEvent::createHandler(this, &GenericPluginInterface::onControlRightClicked));
    }
    if (gui::ValueControl* d = controls[size_t(i)]) {
        if (d->parameterIndex.get() == i)
            d->parameterIndex = -1;
        if (d->getListener() == this)
            d->setListener(nullptr);
        detachControl(parameter, d);
    }
    controls[size_t(i)] = control;
    if (control)
        refreshControl(i);
    requestOverlayRefresh();
}

// Works in two ways. A parameter linked behind another only leaves the chain and keeps its
// control; a chain's head gives up the control and dissolves the whole chain. With the chain 3, 5,
// 8, detaching 5 leaves 3, 8, while detaching 3 frees all of them.
void GenericPluginInterface::detachControl(AbstractPluginParameter* parameter, gui::ValueControl* control)
{
    if (!parameter)
        return;
    const int32_t i = parameter->getIndex();
    if (!validIndex(i))
        return;
    ParameterLink& link = links[size_t(i)];
    if (link.previous != -1) {
        links[size_t(link.previous)].next = link.next;
        if (link.next != -1)
            links[size_t(link.next)].previous = link.previous;
        link.next = link.previous = -1;
        return;
    }
    if (controls[size_t(i)] == control)
        controls[size_t(i)] = nullptr;
    for (int32_t k = i; k != -1;) {
        // Read before the link is reset, or the walk would end after its first entry.
        const int32_t next = links[size_t(k)].next;
        links[size_t(k)].next = links[size_t(k)].previous = -1;
        k = next;
    }
    requestOverlayRefresh();
}

void GenericPluginInterface::forgetControl(gui::Component* control)
{
    // The control is being destroyed: its pointer is compared, never followed.
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] && static_cast<gui::Component*>(controls[i]) == control) {
            // A chain's head takes its chain along; a linked parameter only loses its control.
            if (links[i].previous == -1)
                detachControl(model->getParameter(int32_t(i)), controls[i]);
            controls[i] = nullptr;
        }
}

// Puts the parameter directly behind the one the control is bound to, so the newest link comes
// first: linking 5 and then 8 to the control of 3 gives the chain 3, 8, 5. Nothing happens for an
// unbound control or for a parameter linked to itself.
void GenericPluginInterface::linkParameter(AbstractPluginParameter* parameter, gui::ValueControl* control,
                                           uint32_t mode)
{
    if (!parameter || !control)
        return;
    const int32_t q = parameter->getIndex(), h = control->parameterIndex.get();
    if (!validIndex(q) || !validIndex(h) || q == h)
        return;
    // A parameter already in a chain leaves it first, so that no walk can loop.
    if (links[size_t(q)].previous != -1 || links[size_t(q)].next != -1)
        detachControl(parameter, controls[size_t(q)]);
    ParameterLink& link = links[size_t(q)];
    link.next = links[size_t(h)].next;
    link.previous = h;
    link.mode = mode;
    link.captured = false;
    if (link.next != -1)
        links[size_t(link.next)].previous = q;
    links[size_t(h)].next = q;
    updateLinkedMixedState(h);
}

void GenericPluginInterface::valueControlEdited(gui::ValueControl& control, int phase, int delta)
{
    const int32_t i = control.parameterIndex.get();
    if (!validIndex(i))
        return;
    handleControlEdit(control, i, phase, delta);
}

// Records where a linked parameter stands, as the base for later relative moves. LinkScaled stores
// the parameter's own value; the remaining mode stores the step at which the head's control b
// would show it. LinkFollow needs no base, as it takes over the value passed down the chain.
void GenericPluginInterface::captureLink(int32_t q, gui::ValueControl* b, AbstractPluginParameter* head,
                                         bool& headCaptured)
{
    ParameterLink& link = links[size_t(q)];
    if (link.mode == LinkFollow || !b)
        return;
    AbstractPluginParameter* p = model->getParameter(q);
    if (link.mode == LinkScaled) {
        link.startValue = p->getValue();
        // The head's start value is shared by its scaled links, so one gesture phase stores it
        // once, whichever link asks first.
        if (!headCaptured) {
            links[size_t(head->getIndex())].startValue = head->getValue();
            headCaptured = true;
        }
    } else {
        link.startValue = float(b->mapNormalizedToValue(p->toNormalized(p->getValue())));
    }
    link.captured = true;
}

// Handles one phase of a gesture: 0 begins, 1 changes the value, 2 ends. Each phase walks the
// chain from the edited parameter, so the host sees a begin and an end for each linked parameter
// as well. The chain should stay the same between phases, or begins and ends no longer match up.
void GenericPluginInterface::handleControlEdit(gui::ValueControl& c, int32_t i, int phase, int delta)
{
    gui::ValueControl* b = controls[size_t(i)];
    AbstractPluginParameter* head = model->getParameter(i);
    if (!head)
        return;
    bool headCaptured = false;
    if (phase == 0) {
        for (int32_t k = i; k != -1; k = links[size_t(k)].next) {
            if (interfaceListener)
                interfaceListener->beginEdit(k);
            valueDisplay->parameterEdited(0, k, 0.0f);
            const int32_t q = links[size_t(k)].next;
            if (q != -1)
                captureLink(q, b, head, headCaptured);
        }
    } else if (phase == 1) {
        const int span = c.maximum.get() - c.minimum.get();
        // The control's whole steps become a position from 0 to 1: step 32 in a range of 0 to 128
        // gives 0.25. A range without width gives 0 instead of a division by zero.
        float position = span != 0 ? float(c.value.get() - c.minimum.get()) / float(span) : 0.0f;
        if (c.toNormalized)
            position = c.toNormalized(position);
        const float v = head->fromNormalized(position);
        if (GenericPlugin::PresetInfo* preset = model->getCurrentPreset())
            preset->modified = true;
        // The value handed down the chain. A link in follow mode passes it on unchanged, so it
        // takes the value of the parameter before it, which need not be the head's.
        float w = v;
        for (int32_t k = i; k != -1;) {
            if (interfaceListener)
                interfaceListener->performEdit(k, w);
            valueDisplay->parameterEdited(1, k, w);
            const int32_t q = links[size_t(k)].next;
            if (q == -1)
                break;
            ParameterLink& link = links[size_t(q)];
            AbstractPluginParameter* qp = model->getParameter(q);
            if (link.mode != LinkFollow && b) {
                if (!link.captured)
                    captureLink(q, b, head, headCaptured);
                if (delta != 0) {
                    if (link.mode == LinkScaled) {
                        // Computed from the two start values and the head's new value, not from
                        // the last result, so rounding does not add up over a long drag. The
                        // result is held within the linked parameter's own range.
                        w = qp->scaleRelative(link.startValue, links[size_t(i)].startValue, v);
                        w = std::clamp(w, qp->getMinimum(), qp->getMaximum());
                    } else {
                        // The sum is kept unclamped and only the position below is limited. On a
                        // control from 0 to 100, a link at 90 moved by 20 stands at 110 and sends
                        // the maximum; moving back by 20 returns it to 90, so the distance to the
                        // head survives the stop.
                        link.startValue += float(delta);
                        const int bspan = b->maximum.get() - b->minimum.get();
                        float pos = bspan != 0 ? float(int(link.startValue) - b->minimum.get()) / float(bspan) : 0.0f;
                        if (b->toNormalized)
                            pos = b->toNormalized(pos);
                        w = qp->fromNormalized(std::clamp(pos, 0.0f, 1.0f));
                    }
                }
            }
            k = q;
        }
        // Remembered only while MIDI learn is active; the kProcessorEvent case assigns the next
        // controller number to this parameter.
        if (midiLearnActive.get())
            lastTouchedParameter = i;
    } else if (phase == 2) {
        for (int32_t k = i; k != -1; k = links[size_t(k)].next) {
            if (interfaceListener)
                interfaceListener->endEdit(k);
            valueDisplay->parameterEdited(2, k, 0.0f);
            const int32_t q = links[size_t(k)].next;
            // Picks up a link that has had no start value taken yet, such as one made since the
            // gesture began.
            if (q != -1 && !links[size_t(q)].captured)
                captureLink(q, b, head, headCaptured);
        }
        GenericPlugin::UndoHistory* history = model->getUndoHistory();
        if (history) {
            // The model is compared with the history's current state, so a click that changed
            // nothing adds no undo step.
            const GenericPlugin::State& current = history->getState(history->getPosition());
            if (!model->getParameterList().matchesValues(current.values))
                addUndoStep();
        }
        model->saveParameterToComponentPreset(head);
    }
}

// Finds how many steps the linked parameters can really move when the control moves by d, and
// returns the largest. On a control from 0 to 100, a link at 95 moves only 5 for d = 10. Only
// links in LinkControlSteps mode count; with none the result is 0.
int GenericPluginInterface::getLinkedValueChange(gui::ValueControl& c, int d)
{
    const int32_t i = c.parameterIndex.get();
    if (!validIndex(i) || links[size_t(i)].next == -1)
        return 0;
    int largest = 0;
    for (int32_t q = links[size_t(i)].next; q != -1; q = links[size_t(q)].next) {
        if (links[size_t(q)].mode != LinkControlSteps)
            continue;
        const int lo = c.minimum.get(), hi = std::max(lo, c.maximum.get());
        const int s = std::clamp(int(links[size_t(q)].startValue), lo, hi);
        const int t = std::clamp(s + d, lo, hi);
        largest = std::max(largest, std::abs(t - s));
    }
    return largest;
}

// The host listener is optional, but the value display is told in either case, so the shown value
// follows edits without a host.
void GenericPluginInterface::notifyParameterEdit(int32_t phase, int32_t index, float value)
{
    if (interfaceListener) {
        switch (phase) {
    case 0:
        interfaceListener->beginEdit(index);
        break;
    case 1:
        interfaceListener->performEdit(index, value);
        break;
    case 2:
        interfaceListener->endEdit(index);
        break;
    default:
        break;
    }
    }
    valueDisplay->parameterEdited(phase, index, value);
}

// The extra state is stored before the push so that the new step can include it. The compare
// states are marked as differing, and the buttons are updated last, when both have changed.
void GenericPluginInterface::addUndoStep()
{
    storeExtraState();
    if (GenericPlugin::UndoHistory* history = model->getUndoHistory())
        history->push("");
    if (GenericPlugin::CompareStates* states = model->getCompareStates())
        states->setDiffers(true);
    updateStateButtons();
}

// Returns false when the parameter has no control, which tells onParameterChanged to update the
// chain's mixed mark itself. The value is normalized by the parameter, so the control need not
// know its range.
bool GenericPluginInterface::refreshControl(int32_t index)
{
    gui::ValueControl* c = getControl(index);
    if (!c)
        return false;
    AbstractPluginParameter* p = model->getParameter(index);
    c->setNormalizedValue(p->toNormalized(p->getValue()));
    updateLinkedMixedState(index);
    return true;
}

// Walks back to the head of the chain and marks the head's control as mixed when a linked value
// differs from the head's by more than Epsilon. It may be called for any member of the chain;
// without a control at the head there is nothing to mark.
void GenericPluginInterface::updateLinkedMixedState(int32_t index)
{
    if (!validIndex(index))
        return;
    int32_t h = index;
    // The walk is limited to the number of links, so it ends even if the previous pointers formed
    // a loop.
    for (size_t guard = 0; links[size_t(h)].previous != -1 && guard < links.size(); ++guard)
        h = links[size_t(h)].previous;
    gui::ValueControl* c = controls[size_t(h)];
    if (!c)
        return;
    const float hv = model->getParameter(h)->getValue();
    bool mixed = false;
    for (int32_t q = links[size_t(h)].next; q != -1; q = links[size_t(q)].next)
        if (std::fabs(model->getParameter(q)->getValue() - hv) > AbstractPluginParameter::Epsilon)
            mixed = true;
    c->mixed = mixed;
}

void GenericPluginInterface::onParameterChanged(int32_t index)
{
    if (index == -1) {
        for (int32_t k = 0; k < int32_t(controls.size()); ++k)
            refreshControl(k);
    } else if (!refreshControl(index)) {
        // A linked parameter often has no control of its own, yet its change can make the head's
        // control mixed.
        updateLinkedMixedState(index);
    }
    valueDisplay->parameterChanged(index);
    // An edit marks the preset modified: its name dims.
    refreshPresetLabel();
}

// With FeatureRefreshAll, one call with -1 refreshes the controls and informs the value display
// and the preset label once. Otherwise both are informed again for each parameter.
void GenericPluginInterface::refreshAllParameters()
{
    if (features & FeatureRefreshAll) {
        onParameterChanged(-1);
        return;
    }
    for (int32_t k = 0; k < int32_t(controls.size()); ++k)
        onParameterChanged(k);
}

// Goes down from the root to the innermost control under the point. Only that control is looked
// at: if it is no value control the result is -1, even where one of its parents is.
int32_t GenericPluginInterface::getParameterIndexAt(gui::Point point)
{
    gui::Control* c = ui->getRootControl();
    if (!c)
        return -1;
    for (;;) {
        gui::Control* child = c->findChildAt(point);
        if (!child)
            break;
        // The point moves into the child's coordinates: (50, 30) over a child at (40, 20) becomes
        // (10, 10).
        point = point - gui::Point(child->getPosition().left, child->getPosition().top);
        c = child;
    }
    auto* vc = dynamic_cast<gui::ValueControl*>(c);
    return vc ? vc->parameterIndex.get() : -1;
}

// Items count from 1 while entries count from 0, so item 1 is entries[0] and item 0 is never
// editable.
bool GenericPluginInterface::isItemEditable(ParameterValueDisplay& display, int item)
{
    const auto& entries = display.getEntries();
    return item >= 1 && item <= int(entries.size()) && entries[size_t(item - 1)].parameter->isNumeric();
}

bool GenericPluginInterface::parseValueText(ParameterValueDisplay& display, int item, const std::string& text,
                                            float& value)
{
    const auto& entries = display.getEntries();
    if (item < 1 || item > int(entries.size()))
        return false;
    return entries[size_t(item - 1)].parameter->parseText(text, value);
}

void GenericPluginInterface::setValue(ParameterValueDisplay& display, int item, float value)
{
    display.applyEditedValue(item - 1, value);
}

void GenericPluginInterface::applyTypedValue(int32_t index, float value)
{
    if (!validIndex(index))
        return;
    applyTypedChain(index, value);
    // A control in group mode takes its group along, as a drag of it does.
    gui::ValueControl* control = controls[size_t(index)];
    gui::ValueControl::LinkedGroup* group = control ? control->getLinkedGroup() : nullptr;
    if (!group || !(control->isGroupMode() || valueDisplay->isGroupTyping()))
        return;
    // A copy, because the edits below call out to the host and the value display; a change to the
    // group during that would invalidate a loop over the original.
    const std::vector<gui::ValueControl*> members = group->members;
    for (gui::ValueControl* m : members)
        if (m != control && validIndex(m->parameterIndex.get()))
            applyTypedChain(m->parameterIndex.get(), value);
}

// Unlike a drag, a typed value goes to the whole chain as it is, whatever the mode of the links.
void GenericPluginInterface::applyTypedChain(int32_t index, float value)
{
    for (int32_t k = index; k != -1; k = links[size_t(k)].next) {
        // A bare perform is dropped or mis-recorded by some hosts: one whole gesture per value.
        if (interfaceListener) {
            interfaceListener->beginEdit(k);
            interfaceListener->performEdit(k, value);
            interfaceListener->endEdit(k);
        }
        valueDisplay->parameterEdited(1, k, value);
        const int32_t q = links[size_t(k)].next;
        if (q == -1)
            break;
        ParameterLink& link = links[size_t(q)];
        if (link.mode != LinkFollow && !link.captured) {
            AbstractPluginParameter* p = model->getParameter(q);
            gui::ValueControl* b = controls[size_t(index)];
            if (link.mode == LinkControlSteps && b)
                link.startValue = float(b->mapNormalizedToValue(p->toNormalized(p->getValue())));
            else
                link.startValue = p->getValue();
            link.captured = true;
        }
    }
}

// Turns the control's content rectangle into root coordinates by adding the position of the
// control and of its parents. The walk stops at the control without a parent, so the root's own
// position is not added: content at 0 in a control at 5 inside a panel at 100 starts at 105.
static gui::Rect rootRect(gui::Control& control)
{
    gui::Rect r;
    control.getContentRect(r);
    for (gui::Control* c = &control; c && c->getParent(); c = c->getParent()) {
        const gui::Rect& at = c->getPosition();
        r = gui::Rect(r.left + at.left, r.top + at.top, r.right + at.left, r.bottom + at.top);
    }
    return r;
}

void GenericPluginInterface::placeValueDisplay(ParameterValueDisplay& display)
{
    const auto& entries = display.getEntries();
    if (entries.empty())
        return;
    gui::ValueControl* c = getControl(entries.front().parameter->getIndex());
    gui::Control* root = ui->getRootControl();
    if (!c || !root)
        return;
    gui::Rect anchor = rootRect(*c);
    if (gui::PopupButton* source = display.getPopupSource()) {
        const gui::Rect other = rootRect(*source);
        // The anchor grows to enclose both the control and the popup button, so the display covers
        // neither where there is room. A rectangle without area is ignored, since joining it would
        // stretch the anchor towards a meaningless point.
        if (anchor.width() > 0 && anchor.height() > 0 && other.width() > 0 && other.height() > 0)
            anchor = gui::Rect(std::min(anchor.left, other.left), std::min(anchor.top, other.top),
                               std::max(anchor.right, other.right), std::max(anchor.bottom, other.bottom));
    }
    placeBeside(display, anchor, 3, 4, root->getLocalRect());
}

// Places control next to anchor in root coordinates: side 0 is left, 1 right, 2 above and 3 below.
// The preferred side is tried first, then the opposite one, and the result is finally pushed into
// the area.
void GenericPluginInterface::placeBeside(gui::Control& control, const gui::Rect& anchor, int side, int gap,
                                         const gui::Rect& bounds)
{
    gui::Control* root = ui->getRootControl();
    if (!root)
        return;
    const gui::Rect& rr = root->getLocalRect();
    gui::Rect area(std::max(bounds.left, rr.left), std::max(bounds.top, rr.top), std::min(bounds.right, rr.right),
                   std::min(bounds.bottom, rr.bottom));
    // Bounds that do not overlap the root leave no area to work with, so they are used as given.
    if (area.width() <= 0 || area.height() <= 0)
        area = bounds;
    gui::Rect content;
    control.getContentRect(content);
    const int w = content.width(), h = content.height();
    // Both axes start centred on the anchor; the loop below then replaces the one that the side
    // runs along.
    int pos[2] = {(anchor.left + anchor.right) / 2 - w / 2, (anchor.top + anchor.bottom) / 2 - h / 2};
    const int axis = side < 2 ? 0 : 1;
    const int size = axis == 0 ? w : h;
    const int nearEdge = axis == 0 ? anchor.left : anchor.top, farEdge = axis == 0 ? anchor.right : anchor.bottom;
    const int start = axis == 0 ? area.left : area.top, end = axis == 0 ? area.right : area.bottom;
    bool after = side == 1 || side == 3;
    for (int attempt = 0; attempt < 2; ++attempt, after = !after) {
        // For a height of 20, a gap of 4 and an anchor from 30 to 40, below means a top of 44. If
        // the area ends at 60, the lower edge of 64 does not fit, and the second attempt gives 30
        // - 4 - 20 = 6 above.
        pos[axis] = after ? farEdge + gap : nearEdge - gap - size;
        if (pos[axis] >= start && pos[axis] + size <= end)
            break;
    }
    const int starts[2] = {area.left, area.top}, ends[2] = {area.right, area.bottom}, sizes[2] = {w, h};
    // Where neither side had room, the position of the second attempt is moved here, and the
    // control may then cover part of the anchor.
    for (int a = 0; a < 2; ++a)
        pos[a] = pos[a] < starts[a] ? starts[a] : std::min(pos[a], ends[a] - sizes[a]);
    control.parent = root;
    // The content need not begin at the control's own origin, so its offset is taken off to bring
    // the visible part to the computed place.
    control.setPosition(pos[0] - content.left, pos[1] - content.top);
}

// Adds the pointer handling for the value display and the context menu. It does not bind a
// parameter; attachControl does that. Popup buttons are also registered with the value display.
void GenericPluginInterface::registerControl(gui::Control* control)
{
    if (!control)
        return;
    control->doubleClickEnabled = true;
    control->doubleClicked.setHandler(
        NotifyEvent::createHandler(this, &GenericPluginInterface::onControlDoubleClicked));
    control->mouseEntered.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::onControlEntered));
    control->mouseExited.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::onControlExited));
    control->rightClicked.setHandler(
        NotifyEvent::createHandler(this, &GenericPluginInterface::onControlRightClicked));
    if (auto* popup = dynamic_cast<gui::PopupButton*>(control))
        valueDisplay->registerPopupButton(popup);
}

void GenericPluginInterface::hideValueDisplayUnlessUsed()
{
    if (!valueDisplay->isTyping() && !valueDisplay->isPointerInside()) {
        valueDisplay->setShown(false);
        valueDisplay->clearPopupSource();
        valueDisplay->refresh(false);
    } else {
        // The display stays because it is in use. While a value is being typed it is told to hide
        // once that edit is over; with only the pointer inside, it is not.
        valueDisplay->setHideAfterEdit(valueDisplay->isTyping());
    }
}

void GenericPluginInterface::onControlEntered(NotifyEvent::Argument argument)
{
    // The list starts afresh on every control, so a double click edits the control under the
    // pointer and never one hovered before it.
    hideValueDisplayUnlessUsed();
    // The argument carries a gui::Control pointer as a number, so it must be turned back into
    // exactly that type before the dynamic_cast looks for a value control.
    if (auto* c = dynamic_cast<gui::ValueControl*>(reinterpret_cast<gui::Control*>(argument)))
        valueDisplay->addControlParameter(this, c);
}

void GenericPluginInterface::onControlExited(NotifyEvent::Argument)
{
    hideValueDisplayUnlessUsed();
}

void GenericPluginInterface::onControlDoubleClicked(NotifyEvent::Argument argument)
{
    // While the MIDI-learn overlay is up, a double click must not open a text field.
    if (midiLearnOverlay)
        return;
    auto* control = reinterpret_cast<gui::Control*>(argument);
    if (dynamic_cast<gui::PopupButton*>(control))
        hideValueDisplayUnlessUsed();
    auto* c = dynamic_cast<gui::ValueControl*>(control);
    if (c && !valueDisplay->isShown())
        valueDisplay->addControlParameter(this, c);
    const bool wasTyping = valueDisplay->isTyping();
    // Item 1 is the first entry, normally the control under the pointer, since entering a control
    // restarts the list. Typing may not begin, so the state is checked again below.
    valueDisplay->editItem(1);
    // The release clears the control's group mode before anything is typed: the double click's
    // own modifiers decide.
    if (c && !wasTyping && valueDisplay->isTyping()) {
        c->setModifierMode(c->getLastPressModifiers());
        valueDisplay->setGroupTyping(c->isGroupMode());
    }
}

// Finds the value control that was meant and asks the host for its menu. Without a host listener
// there is no menu to show.
void GenericPluginInterface::onControlRightClicked(NotifyEvent::Argument argument)
{
    auto* control = reinterpret_cast<gui::Control*>(argument);
    if (!interfaceListener || !control)
        return;
    const gui::Point press = control->getLastPressPoint();
    // A popup button stands for the control of the target pressed, else of its first one.
    gui::Control* source = control;
    if (auto* popup = dynamic_cast<gui::PopupButton*>(control)) {
        source = nullptr;
        // Targets are tested in their order, so of two overlapping ones the first wins. The press
        // point is relative to the popup button.
        for (const gui::PopupButton::Target& t : popup->targets)
            if (t.control && t.rect.contains(press)) {
                source = t.control;
                break;
            }
        if (!source && !popup->targets.empty())
            source = popup->targets.front().control;
    }
    auto* c = dynamic_cast<gui::ValueControl*>(source);
    if (!c)
        return;
    // The offset is that of the pressed control, not of the source, because the press point was
    // measured in the pressed one.
    interfaceListener->showHostContextMenu(c->parameterIndex.get(), press + control->getRootOffset());
}

} // namespace window
