#include "window/GenericPluginInterface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "framework/PluginParameter.h"
#include "framework/PluginState.h"
#include "gui/Animation.h"
#include "gui/RootControl.h"
#include "window/ParameterControls.h"

GenericPluginInterface::GenericPluginInterface(gui::UserInterface* userInterface, GenericPlugin* model,
                                               InterfaceListener* interfaceListener,
                                               const std::string& backgroundImageName)
    : ui(userInterface), backgroundImageName(backgroundImageName), interfaceListener(interfaceListener),
      model(model)
{
    ui->addListener(this);
    model->setListener(this);
    if (GenericPlugin::UndoHistory* history = model->getUndoHistory())
        history->pushInitialState();
    if (GenericPlugin::CompareStates* states = model->getCompareStates())
        if (!states->isInitialized())
            states->initialize();
    const int32_t count = std::max<int32_t>(0, model->getParameterCount());
    links.resize(size_t(count));
    controls.assign(size_t(count), nullptr);
}

GenericPluginInterface::~GenericPluginInterface()
{
    // No notice may reach a window being torn down; the model waits for running ones.
    model->setListener(nullptr);
    while (model->getNotificationCount() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(GenericPlugin::kNotificationWaitMs));
    ui->removeListener(this);
    // The animator goes before the tree it animates; the interface deletes the tree.
    animator.reset();
    for (gui::ValueControl* c : controls)
        if (c && c->getListener() == this)
            c->setListener(nullptr);
    controls.clear();
    ui.reset();
}

CriticalSection* GenericPluginInterface::getUserInterfaceLock()
{
    gui::RootControl* root = ui->getRootControl();
    return root ? root->getLock() : nullptr;
}

void GenericPluginInterface::pluginNotification(int32_t code, int32_t argument)
{
    ui->pushEvent(code, argument);
}

void GenericPluginInterface::onInterfaceEvent(int32_t code, int32_t data)
{
    switch (code) {
    case GenericPlugin::kParametersChanged:
        onParameterChanged(data);
        break;
    case GenericPlugin::kStateRestored:
        onStatesChanged();
        break;
    case GenericPlugin::kDisplayLayoutChanged:
        onDisplayLayoutChanged();
        break;
    default:
        break;
    }
}

void GenericPluginInterface::setAnimator(gui::Animator* newAnimator)
{
    if (animator)
        return;
    animator.reset(newAnimator);
    if (animator)
        animator->tick.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::pullDisplayData));
}

void GenericPluginInterface::pullDisplayData(NotifyEvent::Argument) {}

gui::ValueControl* GenericPluginInterface::getControl(int32_t index) const
{
    return validIndex(index) ? controls[size_t(index)] : nullptr;
}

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
}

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
        const int32_t next = links[size_t(k)].next;
        links[size_t(k)].next = links[size_t(k)].previous = -1;
        k = next;
    }
}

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

void GenericPluginInterface::captureLink(int32_t q, gui::ValueControl* b, AbstractPluginParameter* head,
                                         bool& headCaptured)
{
    ParameterLink& link = links[size_t(q)];
    if (link.mode == LinkFollow || !b)
        return;
    AbstractPluginParameter* p = model->getParameter(q);
    if (link.mode == LinkScaled) {
        link.startValue = p->getValue();
        if (!headCaptured) {
            links[size_t(head->getIndex())].startValue = head->getValue();
            headCaptured = true;
        }
    } else {
        link.startValue = float(b->mapNormalizedToValue(p->toNormalized(p->getValue())));
    }
    link.captured = true;
}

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
            const int32_t q = links[size_t(k)].next;
            if (q != -1)
                captureLink(q, b, head, headCaptured);
        }
    } else if (phase == 1) {
        const int span = c.maximum.get() - c.minimum.get();
        float position = span != 0 ? float(c.value.get() - c.minimum.get()) / float(span) : 0.0f;
        if (c.toNormalized)
            position = c.toNormalized(position);
        const float v = head->fromNormalized(position);
        if (GenericPlugin::PresetInfo* preset = model->getCurrentPreset())
            preset->modified = true;
        float w = v;
        for (int32_t k = i; k != -1;) {
            if (interfaceListener)
                interfaceListener->performEdit(k, w);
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
                        w = qp->scaleRelative(link.startValue, links[size_t(i)].startValue, v);
                        w = std::clamp(w, qp->getMinimum(), qp->getMaximum());
                    } else {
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
    } else if (phase == 2) {
        for (int32_t k = i; k != -1; k = links[size_t(k)].next) {
            if (interfaceListener)
                interfaceListener->endEdit(k);
            const int32_t q = links[size_t(k)].next;
            if (q != -1 && !links[size_t(q)].captured)
                captureLink(q, b, head, headCaptured);
        }
        GenericPlugin::UndoHistory* history = model->getUndoHistory();
        if (history) {
            const GenericPlugin::State& current = history->getState(history->getPosition());
            if (!model->getParameterList().matchesValues(current.values))
                addUndoStep();
        }
        model->saveParameterToComponentPreset(head);
    }
}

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

void GenericPluginInterface::notifyParameterEdit(int32_t phase, int32_t index, float value)
{
    if (!interfaceListener)
        return;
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

void GenericPluginInterface::addUndoStep()
{
    storeExtraState();
    if (GenericPlugin::UndoHistory* history = model->getUndoHistory())
        history->push("");
    if (GenericPlugin::CompareStates* states = model->getCompareStates())
        states->setDiffers(true);
}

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

void GenericPluginInterface::updateLinkedMixedState(int32_t index)
{
    if (!validIndex(index))
        return;
    int32_t h = index;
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
        updateLinkedMixedState(index);
    }
}

void GenericPluginInterface::refreshAllParameters()
{
    if (features & FeatureRefreshAll) {
        onParameterChanged(-1);
        return;
    }
    for (int32_t k = 0; k < int32_t(controls.size()); ++k)
        onParameterChanged(k);
}

int32_t GenericPluginInterface::getParameterIndexAt(gui::Point point)
{
    gui::Control* c = ui->getRootControl();
    if (!c)
        return -1;
    for (;;) {
        gui::Control* child = c->findChildAt(point);
        if (!child)
            break;
        point = point - gui::Point(child->getPosition().left, child->getPosition().top);
        c = child;
    }
    auto* vc = dynamic_cast<gui::ValueControl*>(c);
    return vc ? vc->parameterIndex.get() : -1;
}
