/*
 * Lays out knobs bound to the model's first parameters and, for a resizable model, a size grip in
 * the lower right corner. The grip notes the pointer and the root's size on mouse down and turns
 * the distance into one resize on mouse up. That resize goes to the model first and then to the
 * host. A resize notice from the root puts the grip back in its corner. The destructor removes the
 * listener and the bindings before the controls they refer to are deleted.
 */
#include "window/hostviews/GenericEditorWindow.h"

#include <algorithm>

#include "framework/PluginParameter.h"
#include "gui/Canvas.h"
#include "gui/RootControl.h"

using namespace framework;

namespace window {

namespace {

// Dragging it resizes the window by the distance the pointer moved.
class SizeGrip : public gui::Control {
public:
    SizeGrip(gui::UserInterface& ui, GenericEditorWindow& window) : gui::Control(ui), window(window) {}

    void paint(gui::Canvas& canvas) override {
        const gui::Color dark{96, 96, 96, 255};
        // The three diagonals use d = 4, 8 and 12; in the 16-pixel grip the shortest runs from
        // (12, 15) to (15, 12).
        for (int i = 0; i < 3; ++i) {
            const float d = float(4 + i * 4);
            canvas.drawLine(gui::PointF{float(kSize) - d, float(kSize) - 1.0f},
                            gui::PointF{float(kSize) - 1.0f, float(kSize) - d}, dark, 1.0f);
        }
    }
    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override {
        gui::Control::onMouseDown(button, point, mods);
        // Kept in root coordinates, because the grip itself moves with the corner and local points
        // from before and after such a move could not be compared.
        pressed = toRoot(point);
        const gui::Control* root = getUserInterface().getRootControl();
        startWidth = root->getPosition().width();
        startHeight = root->getPosition().height();
        dragging = true;
    }
    void onMouseDrag(gui::Point point, std::uint32_t mods) override {
        gui::Control::onMouseDrag(point, mods);
        last = toRoot(point);
    }
    void onMouseUp(int button, gui::Point point, std::uint32_t mods) override {
        gui::Control::onMouseUp(button, point, mods);
        if (!dragging)
            return;
        dragging = false;
        last = toRoot(point);
        // Starting at 600 x 400, a press at (592, 392) and a release at (642, 372) ask for 650 x
        // 380.
        window.resizeTo(startWidth + last.x - pressed.x, startHeight + last.y - pressed.y);
    }

private:
    static constexpr int kSize = GenericEditorWindow::kGripSize;
    // Adding the grip's own position is enough because its parent is the root control.
    gui::Point toRoot(gui::Point p) const { return {p.x + getPosition().left, p.y + getPosition().top}; }

    GenericEditorWindow& window;
    gui::Point pressed, last;
    int startWidth = 0, startHeight = 0;
    bool dragging = false;
};

} // namespace

GenericEditorWindow::GenericEditorWindow(gui::UserInterface* userInterface, GenericPlugin* model,
                                         InterfaceListener* listener)
    : GenericPluginInterface(userInterface, model, listener, std::string())
{
    knobStyle = std::make_unique<gui::Knob::Style>(getUserInterface());
    knobStyle->loadImages("KnobOuterBackNormal.png", "KnobOuterOverlayNormal.png", "KnobOuterBackActive.png",
                          "KnobOuterOverlayActive.png", "KnobOuterOverlayRotate.png", "KnobOuterOverlayDown.png");
    const int count = std::min(kMaximumKnobs, int(model->getParameterCount()));
    for (int i = 0; i < count; ++i) {
        AbstractPluginParameter* p = model->getParameter(i);
        // knobCount advances only for parameters that exist, so the knobs stay evenly spaced.
        if (!p)
            continue;
        const gui::Point at = getKnobPosition(knobCount++);
        gui::Knob* knob = layoutBuilder.createKnob(at.x, at.y, *knobStyle);
        attachControl(p, knob);
        knobs.push_back(knob);
    }
    if (model->isInterfaceResizable()) {
        grip = new SizeGrip(getUserInterface(), *this);
        grip->parent = getUserInterface().getRootControl();
        grip->setSize(kGripSize, kGripSize);
        placeGrip();
        // The root keeps a reference to this window from here on, so the destructor has to remove
        // the listener again.
        getUserInterface().getRootControl()->resized.addListener(this, &GenericEditorWindow::onRootResized);
    }
}

void GenericEditorWindow::onRootResized(NotifyEvent::Argument) { placeGrip(); }

void GenericEditorWindow::placeGrip()
{
    if (!grip)
        return;
    const gui::Rect& root = getUserInterface().getRootControl()->getPosition();
    // In a root of 600 x 400 the grip's top-left corner lands at (584, 384).
    grip->setPosition(root.width() - kGripSize, root.height() - kGripSize);
}

void GenericEditorWindow::resizeTo(int width, int height)
{
    // The model comes first because it may limit the size, and applyInterfaceSize takes no size of
    // its own.
    getModel()->setInterfaceSize(width, height);
    applyInterfaceSize();
    placeGrip();
}

GenericEditorWindow::~GenericEditorWindow()
{
    // No notice may reach the knobs, and no drawing, once their style goes.
    detachFromModel();
    gui::RootControl* root = getUserInterface().getRootControl();
    if (!root)
        return;
    gui::RootControl::MessageScope lock(*root);
    root->resized.removeListener(this, &GenericEditorWindow::onRootResized);
    delete grip;
    // With grip null, a later placeGrip returns at once.
    grip = nullptr;
    for (gui::Knob* knob : knobs) {
        // The model is still used here, so it must outlive the window.
        if (AbstractPluginParameter* p = getModel()->getParameter(knob->parameterIndex.get()))
            attachControl(p, nullptr);
        delete knob;
    }
    knobs.clear();
}

int32_t GenericEditorWindow::getKnobParameter(int k) const
{
    return k >= 0 && k < int(knobs.size()) ? knobs[size_t(k)]->parameterIndex.get() : -1;
}

} // namespace window
