/*
 * Lays an overlay over the window in which a click selects a control for MIDI learning, and marks
 * controls with their controller numbers. getAlphaAt decides which points the overlay takes,
 * onMouseDown finds the control there, and selectControl reports its parameter to the window as
 * last touched. Assignments live in the shared controller mapping and are looked up when needed;
 * shownController remembers the selection's last known one, so that a change can be noticed.
 * selectedIndex points into learnControls and has to be corrected when an entry goes. Painting
 * also places, shows and hides the remove button.
 */
#include "window/MidiLearnController.h"

#include <string>

#include "foundation/EResource.h"
#include "framework/ControllerMapping.h"
#include "framework/PluginParameter.h"
#include "gui/Animation.h"
#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/ImageLabel.h"
#include "gui/ImageSource.h"
#include "gui/RootControl.h"
#include "gui/Text.h"
#include "gui/ValueControl.h"
#include "window/GenericPluginInterface.h"

using namespace framework;

namespace window {

const gui::Color MidiLearnController::kSelectionColour{255, 0, 0, 100};

namespace {

// The control's own hit test at a root point.
bool hits(gui::Control& c, gui::Point rootPoint)
{
    if (!c.isShowing() || !c.visible || !c.enabled)
        return false;
    // Root coordinates become the control's own by taking off its offset from the root.
    const gui::Point local = rootPoint - c.getRootOffset();
    gui::Rect content;
    c.getContentRect(content);
    if (!c.getLocalRect().contains(local) || !content.contains(local))
        return false;
    // Both sides are scaled by 255 to avoid a division. At threshold 128 and full opacity, alpha
    // 128 misses (32640 against 32640) and 129 hits (32895). At threshold 0, any product above
    // zero hits.
    return static_cast<long long>(c.getAlphaAt(local)) * c.opacity.get() >
           static_cast<long long>(c.hitThreshold.get()) * 255;
}

} // namespace

MidiLearnController::MidiLearnController(GenericPluginInterface& window, gui::Button::Style* buttonStyle,
                                         gui::Button::Style* removeButtonStyle, const std::string& barImageName,
                                         const std::string& bubbleImageName)
    : AbstractMidiLearnController(window.getUserInterface()), window(window)
{
    animator = window.getAnimator();
    // Hidden until opened; sized to the window so that the bar can take its width. It takes
    // presses from the first step of its fade on, so that none reaches a control beneath.
    opacity = 0;
    hitThreshold = 0;
    if (gui::RootControl* root = ui->getRootControl()) {
        const gui::Rect& r = root->getLocalRect();
        setBounds(r.left, r.top, r.width(), r.height());
    }

    label = new gui::ImageLabel(*ui);
    gui::loadImage(label->getBitmap(), barImageName);
    label->parent = this;
    label->setPosition(0, 0);
    label->margins = gui::Rect(8, 8, 35, 10);
    label->edgeSize = label->getBitmap().getWidth() / 4;
    label->visible = true;
    label->autoSize = false;
    label->getText().bold = true;
    label->getText().layoutMode = 0;
    label->textAlignment = 1;
    // The bar spans the overlay's width and is as high as its image; placeCloseButton below relies
    // on this width.
    label->setSize(getWidth(), label->getBitmap().getHeight());
    label->anchors = gui::AnchorLeft | gui::AnchorTop | gui::AnchorRight;

    closeButton = new gui::Button(*ui, buttonStyle);
    closeButton->parent = label;
    closeButton->getCaption().text = std::string("Close");
    closeButton->clicked.setHandler(NotifyEvent::createHandler(this, &MidiLearnController::onCloseClicked));
    closeButton->anchors = gui::AnchorTop | gui::AnchorRight;
    placeCloseButton();

    removeButton = new gui::Button(*ui, removeButtonStyle);
    removeButton->parent = this;
    removeButton->setPosition(0, 0);
    removeButton->visible = false;
    removeButton->clicked.setHandler(NotifyEvent::createHandler(this, &MidiLearnController::onRemoveClicked));
    // By default the remove button lies its own width left of the marker's right edge, so that it
    // ends exactly there.
    removeButtonOffset = gui::Point(-removeButton->getWidth(), 0);

    markerImage.reset(ui->createBitmap());
    // drawMarker relies on this image being present, so failing to create or load it ends
    // construction with EResource.
    if (!markerImage || !gui::loadImage(*markerImage, bubbleImageName))
        throw EResource();
    markerText.reset(ui->createText());

    // Runs from the last parameter to the first and skips those without a control, so an index
    // into learnControls is not a parameter index.
    for (int32_t p = window.getParameterCount() - 1; p >= 0; --p)
        if (gui::ValueControl* c = window.getControl(p))
            addLearnControl(c);
    label->getText().text = idleText.get();
}

MidiLearnController::~MidiLearnController()
{
    markerText.reset();
    markerImage.reset();
}

// Measures from the label's right edge: label width 600, button width 50 and inset (8, 6) give
// position (542, 6). Run again whenever closeButtonInset changes.
void MidiLearnController::placeCloseButton()
{
    const gui::Point inset = closeButtonInset.get();
    closeButton->setPosition(label->getWidth() - inset.x - closeButton->getWidth(), inset.y);
}

void MidiLearnController::addLearnControl(gui::ValueControl* control)
{
    // Added to the base class's list and to learnControls together, because indices from
    // findControlAt are used on learnControls.
    addControl(control);
    learnControls.push_back(control);
}

std::string MidiLearnController::getBarText() const
{
    return label->getText().text.get();
}

int MidiLearnController::findController(int32_t parameter)
{
    // Rejected before the unsigned comparison below, where -1 would turn into 4294967295.
    if (parameter < 0)
        return -1;
    ControllerMapping* map = GenericPlugin::getControllerMapping();
    if (!map)
        return -1;
    // The lowest controller number wins when several are mapped to one parameter; -1 means that
    // none is.
    for (int32_t c = 0; c < ControllerMapping::kControllerCount; ++c)
        if (map->getEntry(c) == uint32_t(parameter))
            return c;
    return -1;
}

std::string MidiLearnController::getMarkerText(int index) const
{
    if (index < 0 || index >= int(learnControls.size()))
        return std::string();
    const int c = findController(learnControls[size_t(index)]->parameterIndex.get());
    if (c >= 0)
        return std::to_string(c);
    return index == selectedIndex ? "-" : "";
}

void MidiLearnController::selectControl(int index)
{
    // Selecting the current index again does nothing, which is why applyPendingAssignment clears
    // the index first.
    if (index == selectedIndex)
        return;
    if (index >= int(learnControls.size()))
        index = -1;
    selectedIndex = index;
    // The marker of the new selection shows it again when it has a controller.
    removeButton->visible = false;
    if (index < 0) {
        showIdle();
    } else {
        const int32_t p = learnControls[size_t(index)]->parameterIndex.get();
        AbstractPluginParameter* parameter = window.getModel()->getParameter(p);
        const std::string name = parameter ? parameter->getDisplayName() : std::string();
        // Brings shownController in line with the new selection; the result is not needed, as a
        // repaint follows anyway.
        refreshAssignment();
        window.setLastTouchedParameter(p);
        // A parameter missing from the model leaves the prompt without a name.
        label->getText().text = promptText.get() + name;
    }
    invalidate();
}

void MidiLearnController::showIdle()
{
    // With nothing selected, -1 takes back the parameter reported by an earlier selection.
    window.setLastTouchedParameter(-1);
    label->getText().text = idleText.get();
}

void MidiLearnController::controlRemoved(int, gui::Control* control)
{
    for (size_t j = 0; j < learnControls.size(); ++j) {
        // The entry is found by pointer, so the index passed in is not used.
        if (static_cast<gui::Control*>(learnControls[j]) != control)
            continue;
        learnControls.erase(learnControls.begin() + std::ptrdiff_t(j));
        const int k = int(j);
        if (selectedIndex == k) {
            selectedIndex = -1;
            shownController = -1;
            removeButton->visible = false;
            showIdle();
        } else if (selectedIndex > k) {
            // Keeps the same control selected after the entries move down: with 3 selected,
            // removing entry 1 makes it 2.
            --selectedIndex;
        }
        invalidate();
        return;
    }
}

// Returns true when the selection's controller differs from shownController, which is then
// updated. Without a valid selection it returns false and changes nothing.
bool MidiLearnController::refreshAssignment()
{
    if (selectedIndex < 0 || selectedIndex >= int(learnControls.size()))
        return false;
    const int c = findController(learnControls[size_t(selectedIndex)]->parameterIndex.get());
    if (c == shownController)
        return false;
    shownController = c;
    return true;
}

void MidiLearnController::applyPendingAssignment()
{
    if (selectedIndex < 0) {
        invalidate();
        return;
    }
    const int old = selectedIndex;
    // Cleared so that selectControl runs in full for the same control, reporting its parameter
    // again and renewing the bar text and shown controller.
    selectedIndex = -1;
    selectControl(old);
}

void MidiLearnController::refreshAssignments()
{
    refreshAssignment();
    // Repaints even if the selection's controller is unchanged, since other markers may have
    // changed. refreshIfChanged looks at the selection alone.
    invalidate();
}

void MidiLearnController::refreshIfChanged()
{
    if (refreshAssignment())
        invalidate();
}

void MidiLearnController::onCloseClicked(NotifyEvent::Argument)
{
    window.midiLearnActive = false;
}

void MidiLearnController::onRemoveClicked(NotifyEvent::Argument)
{
    if (selectedIndex < 0 || selectedIndex >= int(learnControls.size()))
        return;
    // Reads the mapping again, so that the controller removed is the current one and not one
    // remembered from before a change.
    refreshAssignment();
    // The controller shown goes; another one of the same parameter (a loaded map may hold
    // two) shows next.
    if (ControllerMapping* map = GenericPlugin::getControllerMapping())
        if (shownController >= 0)
            map->assign(shownController, ControllerMapping::kUnassigned);
    shownController = -1;
    // With controllers 7 and 20 on the same parameter, the first click frees 7 and this finds 20;
    // a second click frees 20 and leaves -1.
    refreshAssignment();
    invalidate();
}

void MidiLearnController::propertyChanged(const void* property)
{
    AbstractMidiLearnController::propertyChanged(property);
    // Properties are told apart by address. New idle text waits while a control is selected, so
    // that it does not overwrite the prompt.
    if (property == &closeButtonInset)
        placeCloseButton();
    else if (property == &idleText && selectedIndex < 0)
        label->getText().text = idleText.get();
}

int MidiLearnController::getAlphaAt(gui::Point point)
{
    const gui::Point rootPoint = point + getRootOffset();
    if (hits(*label, rootPoint) || hits(*removeButton, rootPoint))
        return 255;
    const int i = findControlAt(rootPoint);
    // An index at or beyond the end of learnControls makes the point transparent to the overlay. A
    // negative index still counts as opaque, and onMouseDown then treats it as a click that
    // deselects.
    return i < int(learnControls.size()) ? 255 : 0;
}

void MidiLearnController::onMouseDown(int button, gui::Point point, std::uint32_t mods)
{
    AbstractMidiLearnController::onMouseDown(button, point, mods);
    const int i = findControlAt(point + getRootOffset());
    selectControl(i >= 0 && i < int(learnControls.size()) ? i : -1);
}

void MidiLearnController::paint(gui::Canvas& canvas)
{
    AbstractMidiLearnController::paint(canvas);
    // While a control is selected, its frame and marker are the only ones drawn; if it is not
    // showing, neither is.
    if (selectedIndex >= 0 && selectedIndex < int(learnControls.size())) {
        gui::ValueControl* c = learnControls[size_t(selectedIndex)];
        if (!c->isShowing())
            return;
        gui::Rect r;
        c->getContentRect(r);
        const gui::Point at = c->getRootOffset() - getRootOffset();
        // Content moved into overlay coordinates and widened by 2 on each side: (0, 0, 40, 40) at
        // offset (100, 50) becomes (98, 48, 142, 92).
        r = gui::Rect(r.left + at.x - 2, r.top + at.y - 2, r.right + at.x + 2, r.bottom + at.y + 2);
        canvas.drawRect(r, kSelectionColour, kSelectionThickness);
        drawMarker(canvas, selectedIndex);
        return;
    }
    for (int i = 0; i < int(learnControls.size()); ++i)
        drawMarker(canvas, i);
}

void MidiLearnController::drawMarker(gui::Canvas& canvas, int i)
{
    gui::ValueControl* control = learnControls[size_t(i)];
    if (!control->isShowing())
        return;
    const gui::Point p = getMarkerPosition(i) - getRootOffset();
    const int c = findController(control->parameterIndex.get());
    const bool selected = i == selectedIndex;
    // A control without a controller gets a marker only while selected, with "-" as its text.
    if (c < 0 && !selected)
        return;
    const int iw = markerImage->getWidth(), ih = markerImage->getHeight();
    const bool withRemove = c >= 0 && selected;
    gui::Rect r(p.x, p.y, p.x + iw, p.y + ih);
    // Makes room for the remove button: an image 30 wide and a button 14 wide give 46.
    if (withRemove)
        r.right += removeButton->getWidth() + 2;
    gui::RootControl* root = ui->getRootControl();
    const int rootWidth = root ? root->getWidth() : getWidth(), rootHeight = root ? root->getHeight() : getHeight();
    int flags = 0, shiftX = 0, shiftY = 0;
    // Past the root's right edge, the marker moves left by its own width and is mirrored. In a
    // root 500 wide, one from 480 to 510 goes to 450 to 480. shiftX then cancels the text's
    // horizontal offset.
    if (r.right + getRootOffset().x > rootWidth) {
        const int w = r.width();
        r.left -= w;
        r.right -= w;
        flags |= 1;
        shiftX = -markerTextOffset.get().x;
    }
    if (r.bottom + getRootOffset().y > rootHeight) {
        const int h = r.height();
        r.top -= h;
        r.bottom -= h;
        flags |= 2;
        // Mirrors the button's vertical offset to the lower edge. Image height 40, offset 3 and
        // button height 14 give 21, so the button starts 24 below the marker's top. The text moves
        // by the same amount.
        shiftY = ih - 2 * removeButtonOffset.get().y - removeButton->getHeight() + 1;
    }
    std::unique_ptr<gui::Bitmap> flipped;
    gui::Bitmap* image = markerImage.get();
    // The flip goes into a temporary copy that must outlive the drawing below; markerImage stays
    // as loaded for other markers. Both flags can be set together.
    if (flags != 0) {
        flipped.reset(ui->createBitmap());
        flipped->copyFlipped(*markerImage, flags);
        image = flipped.get();
    }
    if (withRemove) {
        if (!removeButton->visible.get())
            removeButton->visible = true;
        removeButton->setPosition(r.right + removeButtonOffset.get().x + shiftX,
                                  r.top + removeButtonOffset.get().y + shiftY);
        // The marker is now wider than its image, so it is stretched in nine parts with
        // kMarkerBorder as the border, where the plain marker is copied at image size.
        canvas.blitNineSlice(*image, image->getBounds(), r, 255, kMarkerBorder);
    } else {
        canvas.blit(*image, gui::Rect(r.left, r.top, r.left + iw, r.top + ih), gui::Point(), 255);
        // Hides the button once the selected control has lost its controller. Markers of
        // unselected controls leave it alone.
        if (selected && removeButton->visible.get())
            removeButton->visible = false;
    }
    // Set before measuring, as the centring below uses the text's size. It centres on the image
    // width, not the widened marker: image 30 and text 12 leave 9 on each side before the offsets.
    markerText->text = getMarkerText(i);
    const gui::Point offset = markerTextOffset.get();
    const gui::Point at(r.left + (iw - markerText->getWidth()) / 2 + offset.x + shiftX,
                        r.top + (ih - markerText->getHeight()) / 2 + offset.y + shiftY);
    // drawText adds the text's own vertical offset.
    canvas.drawText(*markerText, at, 255);
}

} // namespace window
