/*
 * Opens a VST 3 editor view in a window of the host and acts as the frame the view sends its
 * resize requests to. open() holds one reference to the view until close(), which also undoes an
 * open() that stopped halfway.
 */
#include "testhost/windows/Vst3EditorHost.h"

namespace vst3host {

Vst3EditorHost::~Vst3EditorHost() { close(); }

bool Vst3EditorHost::open(Vst::IEditController* controller) {
    // When a view is already open this reports success and ignores the controller passed in.
    if (view || !controller) return view != nullptr;
    view = controller->createView(Vst::ViewType::kEditor);
    if (!view) return false;
    ViewRect size;
    // The frame is set before attaching, so the view can ask for a resize from within attached().
    if (view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue || view->setFrame(this) != kResultOk ||
        view->getSize(&size) != kResultOk) {
        close();
        return false;
    }
    frame = std::make_unique<EditorFrame>(std::max(size.getWidth(), 1), std::max(size.getHeight(), 1));
    if (!frame->getWindow() || view->attached(frame->getWindow(), kPlatformTypeHWND) != kResultOk) {
        close();
        return false;
    }
    return true;
}

void Vst3EditorHost::close() {
    if (view) {
        if (frame) view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }
    frame.reset();
}

tresult PLUGIN_API Vst3EditorHost::resizeView(IPlugView* v, ViewRect* newSize) {
    if (!v || !newSize) return kInvalidArgument;
    // Refused requests are recorded too.
    resizeRequests.push_back(*newSize);
    if (!acceptResize) return kResultFalse;
    // The window takes the new size before the view is told of it.
    if (frame) frame->setClientSize(newSize->getWidth(), newSize->getHeight());
    return v->onSize(newSize);
}

tresult PLUGIN_API Vst3EditorHost::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (queryAs<IPlugFrame>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

} // namespace vst3host
