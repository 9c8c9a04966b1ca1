/*
 * Keeps plug-in parameters as normalised values from 0 to 1, converts them to plain numbers and
 * text, and answers the host's calls about them. EditController looks a tag up in its
 * ParameterContainer and leaves the conversion to the virtual methods of the Parameter it finds.
 * Values travel two ways: setParamNormalized stores one without reporting it, while beginEdit,
 * performEdit and endEdit report to the host's handler without storing anything. The handler calls
 * have an effect only between setComponentHandler and terminate. EditorView holds a reference to
 * its controller and forwards the attach and remove hooks of CPluginView to it.
 */
#include "hosts/vst3/sdk/Vst3EditController.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Steinberg {
namespace Vst {

namespace {
// Capacity of a String128 in UTF-16 units, the terminator included.
constexpr int32 kString128Units = 128;

// Both comparisons are false for NaN, which would come back unchanged, so callers test for NaN
// before they clamp.
ParamValue clampUnit(ParamValue v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}
}  // namespace

//------------------------------------------------------------------------ Parameter

Parameter::Parameter() = default;

Parameter::Parameter(const ParameterInfo& source) : info(source)
{
    // The member copy above has already taken the whole record; the texts are written again
    // through copyText16 so that each is bound to 128 units.
    copyText16(info.title, kString128Units, source.title);
    copyText16(info.shortTitle, kString128Units, source.shortTitle);
    copyText16(info.units, kString128Units, source.units);
    // NaN has to go first because clampUnit lets it through. The cleaned default then also becomes
    // the starting value, so a default of 1.5 starts the parameter at 1.0.
    if (std::isnan(info.defaultNormalizedValue)) info.defaultNormalizedValue = 0.0;
    info.defaultNormalizedValue = clampUnit(info.defaultNormalizedValue);
    valueNormalized = info.defaultNormalizedValue;
}

Parameter::Parameter(const TChar* title, ParamID tag, const TChar* units, ParamValue defaultValueNormalized,
                     int32 stepCount, int32 flags, UnitID unitID, const TChar* shortTitle)
{
    info.id = tag;
    copyText16(info.title, kString128Units, title);
    copyText16(info.shortTitle, kString128Units, shortTitle);
    copyText16(info.units, kString128Units, units);
    // A step count of 0 means continuous, and negative counts are folded into it. Above 0 the
    // parameter has stepCount + 1 plain values, from 0 to stepCount.
    info.stepCount = stepCount < 0 ? 0 : stepCount;
    info.defaultNormalizedValue = std::isnan(defaultValueNormalized) ? 0.0 : clampUnit(defaultValueNormalized);
    info.unitId = unitID;
    info.flags = flags;
    valueNormalized = info.defaultNormalizedValue;
}

bool Parameter::setNormalized(ParamValue value)
{
    if (std::isnan(value)) return false;
    value = clampUnit(value);
    // The comparison uses the clamped value: setting 1.7 on a parameter that already stands at 1.0
    // reports no change.
    if (value == valueNormalized) return false;
    valueNormalized = value;
    return true;
}

// Writes the plain value with the set number of decimals, except for two-state parameters, which
// read On or Off. With precision 4, a continuous 0.25 gives "0.2500"; with 4 steps, 0.5 becomes
// plain 2 and gives "2.0000".
void Parameter::toString(ParamValue value, String128 string) const
{
    if (string == nullptr) return;
    char text[64];
    if (info.stepCount == 1)
        std::snprintf(text, sizeof(text), "%s", value > 0.5 ? "On" : "Off");
    else
        std::snprintf(text, sizeof(text), "%.*f", precision, toPlain(value));
    widenText(string, kString128Units, text);
}

// Reads a plain number and turns it into a normalised one; value is written only on success. With
// 4 steps, "3" gives 0.75, and "9" gives 2.25, which is clamped to 1.0. Parsing stops at the first
// character that does not belong to the number, so "0.5 x" is read as 0.5.
bool Parameter::fromString(const TChar* string, ParamValue& value) const
{
    if (string == nullptr) return false;
    // One more than the 128 units the loop can copy, which leaves room for the terminator. Longer
    // input is cut there.
    char text[kString128Units + 1];
    int32 n = 0;
    for (; n < kString128Units && string[n] != 0; ++n) {
        // Only ASCII can be narrowed to char without loss, and strtod needs char text.
        if (string[n] > 127) return false;
        text[n] = static_cast<char>(string[n]);
    }
    text[n] = 0;
    char* end = nullptr;
    const double plain = std::strtod(text, &end);
    // An unmoved end pointer means no number was found. The second test turns away "nan", "inf"
    // and numbers too large for a double, such as "1e999".
    if (end == text || !std::isfinite(plain)) return false;
    value = clampUnit(toNormalized(plain));
    return true;
}

// Continuous parameters pass through unchanged. Otherwise 0 to 1 is split into stepCount + 1 equal
// bands: with 4 steps, 0.5 * 5 = 2.5 is floored to 2.
ParamValue Parameter::toPlain(ParamValue value) const
{
    if (info.stepCount <= 0) return value;
    const double steps = static_cast<double>(info.stepCount);
    const double v = std::floor(clampUnit(std::isnan(value) ? 0.0 : value) * (steps + 1.0));
    // Exactly 1.0 would land one past the last step (1.0 * 5 = 5 with 4 steps), so the result is
    // capped at stepCount.
    return v > steps ? steps : v;
}

// Divides by stepCount, not by the number of bands, so that the last step reaches 1.0. With 4
// steps, 3 gives 0.75, which toPlain maps back to floor(3.75) = 3. The result is not clamped;
// fromString does that itself.
ParamValue Parameter::toNormalized(ParamValue plain) const
{
    if (info.stepCount <= 0) return plain;
    return plain / static_cast<double>(info.stepCount);
}

//------------------------------------------------------------------------ ParameterContainer

ParameterContainer::~ParameterContainer()
{
    removeAll();
}

// On success the returned pointer is borrowed, since the container now owns the reference. After a
// duplicate, the caller must not use its pointer again unless it holds another reference.
Parameter* ParameterContainer::addParameter(Parameter* parameter)
{
    if (parameter == nullptr) return nullptr;
    const ParamID id = parameter->getInfo().id;
    if (byId.count(id) != 0) {
        parameter->release();
        return nullptr;
    }
    // The size before push_back is the index the parameter is about to get. Indices stay valid
    // because entries leave only through removeAll. The identifier is read once here, so changing
    // info.id later does not move the map entry.
    byId.emplace(id, params.size());
    params.push_back(parameter);
    return parameter;
}

Parameter* ParameterContainer::addParameter(const ParameterInfo& info)
{
    return addParameter(new Parameter(info));
}

// The argument order differs from the Parameter constructor: here flags come before tag, and the
// step count before the default. The integer types convert silently, so a mix-up would still
// compile.
Parameter* ParameterContainer::addParameter(const TChar* title, const TChar* units, int32 stepCount,
                                            ParamValue defaultValueNormalized, int32 flags, ParamID tag, UnitID unitID,
                                            const TChar* shortTitle)
{
    return addParameter(new Parameter(title, tag, units, defaultValueNormalized, stepCount, flags, unitID, shortTitle));
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const
{
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return params[static_cast<size_t>(index)];
}

Parameter* ParameterContainer::getParameter(ParamID tag) const
{
    const auto it = byId.find(tag);
    return it == byId.end() ? nullptr : params[it->second];
}

// Gives up the container's references; a parameter that someone else still references lives on.
// Both collections must be emptied together, because byId holds indices into params.
void ParameterContainer::removeAll()
{
    for (Parameter* p : params) p->release();
    params.clear();
    byId.clear();
}

//------------------------------------------------------------------------ EditController

EditController::EditController() = default;
EditController::~EditController() = default;

tresult PLUGIN_API EditController::initialize(FUnknown* context)
{
    return ComponentBase::initialize(context);
}

// Drops the host's handlers before the base class shuts down, after which the edit calls return
// kResultFalse. The declared parameters stay until the controller is destroyed.
tresult PLUGIN_API EditController::terminate()
{
    componentHandler.reset();
    componentHandler2.reset();
    return ComponentBase::terminate();
}

tresult PLUGIN_API EditController::setComponentState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API EditController::setState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API EditController::getState(IBStream*)
{
    return kNotImplemented;
}

int32 PLUGIN_API EditController::getParameterCount()
{
    return parameters.getParameterCount();
}

tresult PLUGIN_API EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    const Parameter* p = parameters.getParameterByIndex(paramIndex);
    // A reference crosses the plug-in's binary interface as a pointer, so its address is tested
    // before the record is written.
    if (p == nullptr || isNullArgument(&info)) return kInvalidArgument;
    info = p->getInfo();
    return kResultOk;
}

tresult PLUGIN_API EditController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string)
{
    if (string == nullptr) return kInvalidArgument;
    const Parameter* p = parameters.getParameter(tag);
    if (p == nullptr) return kResultFalse;
    p->toString(valueNormalized, string);
    return kResultOk;
}

tresult PLUGIN_API EditController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
{
    if (string == nullptr || isNullArgument(&valueNormalized)) return kInvalidArgument;
    const Parameter* p = parameters.getParameter(tag);
    if (p == nullptr) return kResultFalse;
    return p->fromString(string, valueNormalized) ? kResultOk : kResultFalse;
}

// An unknown tag returns the value as it came, so the caller cannot tell it from a continuous
// parameter. plainParamToNormalized does the same.
ParamValue PLUGIN_API EditController::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
{
    const Parameter* p = parameters.getParameter(tag);
    return p != nullptr ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue PLUGIN_API EditController::plainParamToNormalized(ParamID tag, ParamValue plainValue)
{
    const Parameter* p = parameters.getParameter(tag);
    return p != nullptr ? p->toNormalized(plainValue) : plainValue;
}

ParamValue PLUGIN_API EditController::getParamNormalized(ParamID tag)
{
    const Parameter* p = parameters.getParameter(tag);
    return p != nullptr ? p->getNormalized() : 0.0;
}

// The result says only whether the tag exists. An unchanged value, or a NaN that setNormalized
// refuses, still gives kResultOk, and the handler is not called.
tresult PLUGIN_API EditController::setParamNormalized(ParamID tag, ParamValue value)
{
    Parameter* p = parameters.getParameter(tag);
    if (p == nullptr) return kResultFalse;
    p->setNormalized(value);
    return kResultOk;
}

tresult PLUGIN_API EditController::setComponentHandler(IComponentHandler* handler)
{
    if (handler == componentHandler.get()) return kResultOk;
    componentHandler.reset(handler);
    // The second interface is optional and comes from the same object, so both pointers are
    // replaced together. If the host does not offer it, setDirty, requestOpenEditor and the group
    // edits return kResultFalse.
    componentHandler2 = queryInterfaceOf<IComponentHandler2>(handler);
    return kResultOk;
}

// There is no editor by default; a subclass that has one overrides this.
IPlugView* PLUGIN_API EditController::createView(FIDString)
{
    return nullptr;
}

tresult PLUGIN_API EditController::setKnobMode(KnobMode mode)
{
    knobMode = mode;
    return kResultOk;
}

tresult PLUGIN_API EditController::openHelp(TBool)
{
    return kResultFalse;
}

tresult PLUGIN_API EditController::openAboutBox(TBool)
{
    return kResultFalse;
}

tresult PLUGIN_API EditController::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IEditController>(this, iid, obj) || queryAs<IEditController2>(this, iid, obj)) return kResultOk;
    return ComponentBase::queryInterface(iid, obj);
}

tresult EditController::beginEdit(ParamID tag)
{
    return componentHandler ? componentHandler->beginEdit(tag) : kResultFalse;
}

// Only tells the host. The stored value does not change here, so a caller that wants both must
// also call setParamNormalized. The VST 3 convention puts this call between beginEdit and endEdit
// for the same tag, which is not checked.
tresult EditController::performEdit(ParamID tag, ParamValue valueNormalized)
{
    return componentHandler ? componentHandler->performEdit(tag, valueNormalized) : kResultFalse;
}

tresult EditController::endEdit(ParamID tag)
{
    return componentHandler ? componentHandler->endEdit(tag) : kResultFalse;
}

tresult EditController::restartComponent(int32 flags)
{
    return componentHandler ? componentHandler->restartComponent(flags) : kResultFalse;
}

tresult EditController::setDirty(TBool state)
{
    return componentHandler2 ? componentHandler2->setDirty(state) : kResultFalse;
}

tresult EditController::requestOpenEditor(FIDString name)
{
    return componentHandler2 ? componentHandler2->requestOpenEditor(name) : kResultFalse;
}

tresult EditController::startGroupEdit()
{
    return componentHandler2 ? componentHandler2->startGroupEdit() : kResultFalse;
}

tresult EditController::finishGroupEdit()
{
    return componentHandler2 ? componentHandler2->finishGroupEdit() : kResultFalse;
}

//------------------------------------------------------------------------ views

CPluginView::CPluginView(const ViewRect* r)
{
    if (r != nullptr) rect = *r;
}

tresult PLUGIN_API CPluginView::isPlatformTypeSupported(FIDString)
{
    return kNotImplemented;
}

tresult PLUGIN_API CPluginView::attached(void* parent, FIDString type)
{
    if (parent == nullptr || type == nullptr) return kInvalidArgument;
    // The base isPlatformTypeSupported answers kNotImplemented, so a view accepts no parent until
    // a subclass overrides that method and returns kResultTrue.
    if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    // Set before the hook runs, so attachedToParent can already read the parent through
    // getSystemWindow.
    systemWindow = parent;
    attachedToParent();
    return kResultOk;
}

tresult PLUGIN_API CPluginView::removed()
{
    // Cleared before the hook, so isAttached is already false inside removedFromParent. A subclass
    // that needs the window there must have kept it itself.
    systemWindow = nullptr;
    removedFromParent();
    return kResultOk;
}

tresult PLUGIN_API CPluginView::onWheel(float)
{
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::onKeyDown(char16, int16, int16)
{
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::getSize(ViewRect* size)
{
    if (size == nullptr) return kInvalidArgument;
    *size = rect;
    return kResultOk;
}

// Takes the host's rectangle as it is, without consulting checkSizeConstraint.
tresult PLUGIN_API CPluginView::onSize(ViewRect* newSize)
{
    if (newSize == nullptr) return kInvalidArgument;
    rect = *newSize;
    return kResultOk;
}

tresult PLUGIN_API CPluginView::onFocus(TBool)
{
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::setFrame(IPlugFrame* frame)
{
    plugFrame = frame;
    return kResultOk;
}

tresult PLUGIN_API CPluginView::canResize()
{
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::checkSizeConstraint(ViewRect*)
{
    return kResultFalse;
}

tresult PLUGIN_API CPluginView::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IPlugView>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

EditorView::EditorView(EditController* owner, const ViewRect* size) : CPluginView(size), controller(owner)
{
    if (controller != nullptr) controller->addRef();
}

EditorView::~EditorView()
{
    if (controller != nullptr) {
        // The notice comes before release, which may destroy the controller. Parts of a class
        // derived from EditorView are already gone by now, so the controller should use the
        // pointer only to forget the view.
        controller->editorDestroyed(this);
        controller->release();
    }
}

void EditorView::attachedToParent()
{
    if (controller != nullptr) controller->editorAttached(this);
}

void EditorView::removedFromParent()
{
    if (controller != nullptr) controller->editorRemoved(this);
}

}  // namespace Vst
}  // namespace Steinberg
