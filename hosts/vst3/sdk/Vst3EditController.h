#pragma once
// Plug-in side base classes of a VST 3 edit controller: Parameter and its container,
// EditController (IEditController, IEditController2) and the editor views.

#include <unordered_map>
#include <vector>

#include "hosts/vst3/sdk/Vst3Component.h"

namespace Steinberg {
namespace Vst {

class EditorView;

// One declared parameter: its information record and its normalised value (0 .. 1).
class Parameter : public FObject {
public:
    Parameter();
    explicit Parameter(const ParameterInfo& info);
    Parameter(const TChar* title, ParamID tag, const TChar* units = nullptr, ParamValue defaultValueNormalized = 0.0,
              int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
              const TChar* shortTitle = nullptr);

    const ParameterInfo& getInfo() const { return info; }
    ParameterInfo& getInfo() { return info; }
    void setUnitID(UnitID id) { info.unitId = id; }
    void setPrecision(int32 digits) { precision = digits < 0 ? 0 : (digits > 16 ? 16 : digits); }
    int32 getPrecision() const { return precision; }

    // Clamps to 0 .. 1; a value that is not a number is refused. True when the value changed.
    virtual bool setNormalized(ParamValue value);
    virtual ParamValue getNormalized() const { return valueNormalized; }
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const;
    virtual ParamValue toNormalized(ParamValue plainValue) const;

protected:
    ParameterInfo info {};
    ParamValue valueNormalized = 0.0;
    int32 precision = 4;
};

// Owns the declared parameters in declaration order and finds them by identifier.
class ParameterContainer {
public:
    ParameterContainer() = default;
    ~ParameterContainer();
    ParameterContainer(const ParameterContainer&) = delete;
    ParameterContainer& operator=(const ParameterContainer&) = delete;

    // Takes over the caller's reference. A null parameter or a duplicate identifier is refused
    // (the reference is released) and null returned.
    Parameter* addParameter(Parameter* parameter);
    Parameter* addParameter(const ParameterInfo& info);
    Parameter* addParameter(const TChar* title, const TChar* units, int32 stepCount, ParamValue defaultValueNormalized,
                            int32 flags, ParamID tag, UnitID unitID = kRootUnitId, const TChar* shortTitle = nullptr);

    int32 getParameterCount() const { return static_cast<int32>(params.size()); }
    // Null outside the container.
    Parameter* getParameterByIndex(int32 index) const;
    Parameter* getParameter(ParamID tag) const;
    void removeAll();

private:
    std::vector<Parameter*> params;
    std::unordered_map<ParamID, size_t> byId;
};

class EditController : public ComponentBase, public IEditController, public IEditController2 {
public:
    EditController();
    ~EditController() override;

    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    tresult PLUGIN_API setComponentState(IBStream* state) override;
    tresult PLUGIN_API setState(IBStream* state) override;
    tresult PLUGIN_API getState(IBStream* state) override;
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) override;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID tag, ParamValue plainValue) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID tag) override;
    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    tresult PLUGIN_API setKnobMode(KnobMode mode) override;
    tresult PLUGIN_API openHelp(TBool onlyCheck) override;
    tresult PLUGIN_API openAboutBox(TBool onlyCheck) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(ComponentBase)

    // Calls into the host's component handler; kResultFalse while there is none.
    tresult beginEdit(ParamID tag);
    tresult performEdit(ParamID tag, ParamValue valueNormalized);
    tresult endEdit(ParamID tag);
    tresult restartComponent(int32 flags);
    tresult setDirty(TBool state);
    tresult requestOpenEditor(FIDString name = ViewType::kEditor);
    tresult startGroupEdit();
    tresult finishGroupEdit();

    IComponentHandler* getComponentHandler() const { return componentHandler.get(); }
    IComponentHandler2* getComponentHandler2() const { return componentHandler2.get(); }
    Parameter* getParameterObject(ParamID tag) const { return parameters.getParameter(tag); }
    KnobMode getKnobMode() const { return knobMode; }

    // Editor notices from EditorView.
    virtual void editorAttached(EditorView*) {}
    virtual void editorRemoved(EditorView*) {}
    virtual void editorDestroyed(EditorView*) {}

protected:
    ParameterContainer parameters;

private:
    IPtr<IComponentHandler> componentHandler;
    IPtr<IComponentHandler2> componentHandler2;
    KnobMode knobMode = kCircularMode;
};

// A view with a rectangle, the host's parent window and frame (the frame is not referenced).
class CPluginView : public FObject, public IPlugView {
public:
    explicit CPluginView(const ViewRect* rect = nullptr);

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API onWheel(float distance) override;
    tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    tresult PLUGIN_API getSize(ViewRect* size) override;
    tresult PLUGIN_API onSize(ViewRect* newSize) override;
    tresult PLUGIN_API onFocus(TBool state) override;
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
    tresult PLUGIN_API canResize() override;
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    virtual void attachedToParent() {}
    virtual void removedFromParent() {}

    const ViewRect& getRect() const { return rect; }
    void setRect(const ViewRect& r) { rect = r; }
    void* getSystemWindow() const { return systemWindow; }
    bool isAttached() const { return systemWindow != nullptr; }
    IPlugFrame* getFrame() const { return plugFrame; }

protected:
    ViewRect rect;
    void* systemWindow = nullptr;
    IPlugFrame* plugFrame = nullptr;
};

// A view of an edit controller: holds a reference to it and tells it about attach, remove and
// destruction.
class EditorView : public CPluginView {
public:
    explicit EditorView(EditController* controller, const ViewRect* size = nullptr);
    ~EditorView() override;

    EditController* getController() const { return controller; }
    void attachedToParent() override;
    void removedFromParent() override;

protected:
    EditController* controller;
};

}  // namespace Vst
}  // namespace Steinberg
