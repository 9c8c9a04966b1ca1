// The VST 3 test host's side of an editor view: its frame (IPlugFrame) and the host's own
// top-level window the view is attached to. A resize the view asks for resizes the window and
// comes back to the view through onSize, as hosts do.
#pragma once

#include <memory>
#include <vector>

#include "hosts/vst3/sdk/Vst3HostObjects.h"
#include "testhost/windows/EditorFrame.h"

namespace vst3host {

using namespace Steinberg;

class Vst3EditorHost : public FObject, public IPlugFrame {
public:
    ~Vst3EditorHost() override;

    // createView ("editor"), the frame, getSize, the window and attached; false at any refusal.
    bool open(Vst::IEditController* controller);
    // removed, the frame cleared, the view released, the window destroyed.
    void close();

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    IPlugView* getView() const { return view; }
    EditorFrame* getFrame() const { return frame.get(); }
    // The sizes the view asked for.
    std::vector<ViewRect> resizeRequests;
    // resizeView's answer; false refuses every request.
    bool acceptResize = true;

private:
    IPlugView* view = nullptr;
    std::unique_ptr<EditorFrame> frame;
};

} // namespace vst3host
