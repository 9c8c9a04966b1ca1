// The layout builder: positions in window coordinates, wrappers, groups, and controls prepared
// for the model's parameters.
#include "tests/window/KnobRow.h"

#include "gui/Button.h"
#include "gui/ControlBar.h"
#include "gui/Bitmap.h"
#include "gui/Image.h"
#include "gui/ImageLabel.h"
#include "gui/FloatValueButton.h"
#include "gui/ImageSource.h"
#include "gui/MultiLabel.h"
#include "gui/PopupButton.h"
#include "gui/SelectButton.h"
#include "gui/Switch.h"
#include "gui/ToggleButton.h"
#include "window/LayoutBuilder.h"
#include "window/ParameterControls.h"
#include "tests/gui/ControlFixture.h"

using namespace framework;
using namespace window;

using gui::Point;

namespace {

// Drives the window's layout builder the way window code does and reads the results back from the
// controls. A create call takes window coordinates, adds the builder's origin and hangs the
// control on the builder's current parent. Groups, bars and wrappers work by changing that state,
// so the order of calls matters, and tests that change parent or origin set them back before they
// go on placing on the root. Expected sizes come from arguments, from a target control or from the
// art itself.
struct Layout : windowtest::KnobFixture {
    // A reference to the window's own builder, not a copy: parent, origin and pendingWrapper set
    // through it stay in force for the following create calls.
    LayoutBuilder& builder() const { return window->layoutBuilder; }
    // The position is relative to the control's parent, so it equals the window position only for
    // controls that sit directly on the root.
    static Point topLeft(const gui::Control* c) { return Point(c->getPosition().left, c->getPosition().top); }
};

TEST_F(Layout, SampleLayout) {
    LayoutBuilder& b = builder();
    gui::Button::Style buttonStyle(*ui);
    // A button and a bound knob on the root.
    gui::Button* button = b.createButtonWithWidth(20, 10, 60, &buttonStyle);
    EXPECT_EQ(button->getParent(), ui->root);
    EXPECT_EQ(topLeft(button), Point(20, 10));
    EXPECT_EQ(button->getWidth(), 60);
    EXPECT_EQ(button->hitThreshold.get(), LayoutBuilder::kAnimatedHitThreshold);
    gui::Knob* knob = b.createKnob(300, 40, *style);
    EXPECT_EQ(topLeft(knob), Point(300, 40));
    EXPECT_EQ(knob->hitThreshold.get(), 240);
    EXPECT_TRUE(knob->doubleClickEnabled.get());
    // The link has to work in both directions: the knob learns the index of its parameter, and the
    // window finds the knob again by that index.
    window->attachControl(gain(0), knob);
    EXPECT_EQ(knob->parameterIndex.get(), gain(0)->getIndex());
    EXPECT_EQ(window->getControl(gain(0)->getIndex()), knob);

    // A group nested two levels below the root keeps window coordinates.
    auto* outer = new gui::Control(*ui);
    outer->parent = ui->root;
    outer->setBounds(100, 50, 400, 300);
    auto* inner = new gui::Control(*ui);
    inner->parent = outer;
    inner->setBounds(10, 10, 200, 200);
    {
        // Inside the group the coordinates still count from the window. The inner control starts
        // at 100 + 10 = 110 across and 50 + 10 = 60 down, so a label asked for at (120, 70) ends
        // up at (10, 10) within it.
        auto lock = b.beginGroup(inner);
        ASSERT_TRUE(lock);
        gui::Label* label = b.createLabel(120, 70, 50, 12);
        EXPECT_EQ(label->getParent(), inner);
        EXPECT_EQ(topLeft(label), Point(10, 10));
        EXPECT_EQ(label->getWidth(), 50);
        EXPECT_EQ(label->getHeight(), 12);
    }
    // Parent and origin form a pair: one says where the next control hangs, the other what is
    // added to its coordinates. Both go back to the root's values, as a mismatch would shift the
    // controls placed below.
    b.parent = b.root;
    b.origin = b.baseOrigin;

    // A pending wrapper takes the next control whatever its position; the next one is placed.
    gui::ControlBar* bar = b.createControlBar(0, 500, 400, 30);
    gui::FlexibleControl* space = nullptr;
    {
        b.parent = bar;
        // The second to fourth arguments are the minimum width, the maximum width and the weight.
        // No height is passed: the space takes the 30 of the bar, which therefore has to be the
        // parent at this moment.
        space = b.createFlexibleSpace(80, 40, 0, 2);
        b.parent = b.root;
    }
    EXPECT_EQ(space->getParent(), bar);
    EXPECT_EQ(space->getHeight(), 30);
    EXPECT_EQ(space->minWidth.get(), 40);
    EXPECT_EQ(space->weight.get(), 2);
    // Good for one control only: the create call that uses the wrapper also sets pendingWrapper
    // back to null, otherwise the second button would land in the space as well.
    b.pendingWrapper = space;
    gui::Button* wrapped = b.createButton(500, 500, &buttonStyle);
    EXPECT_EQ(wrapped->getParent(), space);
    EXPECT_EQ(topLeft(wrapped), Point(0, 0));
    // Sizes pass both ways: the button takes over the width of the space, while the space gives up
    // the bar's height for that of the button.
    EXPECT_EQ(wrapped->getWidth(), space->getWidth());
    EXPECT_EQ(wrapped->anchors.get(), 7u);
    EXPECT_EQ(space->getHeight(), wrapped->getHeight());
    EXPECT_EQ(b.pendingWrapper, nullptr);
    gui::Button* next = b.createButton(500, 520, &buttonStyle);
    EXPECT_EQ(next->getParent(), ui->root);
    EXPECT_EQ(topLeft(next), Point(500, 520));
}

TEST_F(Layout, EachFactoryPlacesItsControl) {
    LayoutBuilder& b = builder();
    gui::Button::Style buttonStyle(*ui);
    gui::Switch::Style switchStyle(*ui);
    // Read from a switch made without the builder, to show that createSwitch leaves the threshold
    // alone while the button factories replace it.
    const int plainThreshold = gui::Switch(*ui, switchStyle).hitThreshold.get();
    b.origin = Point(5, 7); // window coordinates shift by the origin
    gui::ToggleButton* toggle = b.createToggleButton(10, 20, &buttonStyle);
    gui::SelectButton* select = b.createSelectButton(30, 20, &buttonStyle);
    gui::PopupButton* popup = b.createPopupButton(50, 20, 90, &buttonStyle, 3);
    gui::LevelButton* level = b.createLevelButton(70, 20, &buttonStyle);
    gui::Switch* toggleSwitch = b.createSwitch(90, 20, switchStyle);
    gui::Bitmap* art = ui->createBitmap();
    // Unequal sides, so that an exchange of width and height would show in the checks below.
    guitest::fill(*art, 14, 9, gui::Color(1, 2, 3, 255));
    gui::Image* shared = b.createImageFromBitmap(110, 20, art);
    gui::Image* empty = b.createImage(130, 20, "");
    // The expected points are the arguments plus the origin, for example 10 + 5 = 15 and 20 + 7 =
    // 27 for the toggle button. A threshold of -1 means that it is not compared.
    struct Case {
        gui::Control* control;
        Point at;
        int threshold;
    } cases[] = {
        {toggle, {15, 27}, LayoutBuilder::kAnimatedHitThreshold},
        {select, {35, 27}, LayoutBuilder::kAnimatedHitThreshold},
        {popup, {55, 27}, LayoutBuilder::kAnimatedHitThreshold},
        {level, {75, 27}, LayoutBuilder::kAnimatedHitThreshold},
        {toggleSwitch, {95, 27}, plainThreshold},
        {shared, {115, 27}, -1},
        {empty, {135, 27}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.control->getParent(), ui->root) << c.at.x;
        EXPECT_EQ(topLeft(c.control), c.at);
        if (c.threshold >= 0) {
            EXPECT_EQ(c.control->hitThreshold.get(), c.threshold) << c.at.x;
        }
    }
    EXPECT_EQ(popup->getWidth(), 90);
    EXPECT_EQ(popup->targets.size(), 3u);
    // The image refers to the very bitmap it was given and does not copy it, so art has to outlive
    // these checks and is deleted by the test.
    EXPECT_EQ(&shared->getBitmap(), art);
    EXPECT_EQ(shared->getWidth(), 14);
    EXPECT_EQ(shared->getHeight(), 9);
    EXPECT_EQ(empty->getWidth(), 0);
    b.origin = b.baseOrigin;

    // Spacers join the current parent unplaced, as high as it is.
    gui::ControlBar* bar = b.createControlBar(0, 100, 300, 24);
    b.parent = bar;
    gui::Control* spacer = b.createSpacer(12);
    gui::FlexibleControl* flexible = b.createFlexibleSpace(30, 10, 50, 1);
    b.parent = b.root;
    EXPECT_EQ(spacer->getParent(), bar);
    EXPECT_EQ(spacer->getWidth(), 12);
    EXPECT_EQ(spacer->getHeight(), 24);
    EXPECT_EQ(flexible->maxWidth.get(), 50);
    delete art;
}

TEST_F(Layout, LabelsLineUpWithTheirTargets) {
    LayoutBuilder& b = builder();
    gui::Knob* knob = b.createKnob(200, 40, *style);
    gui::Label* label = b.createLabelFor(120, knob);
    EXPECT_EQ(topLeft(label), Point(120, 40));
    EXPECT_FALSE(label->autoSize.get());
    // The label reaches from its own left edge to that of the knob: 200 - 120 = 80. This is a
    // fixed width, hence autoSize is off.
    EXPECT_EQ(label->getWidth(), 80);
    EXPECT_EQ(label->getHeight(), knob->getHeight());
    EXPECT_EQ(label->verticalAlignment.get(), 1);
    // The knob is still the last child although the label was made after it, so the label was
    // inserted ahead of its target.
    EXPECT_EQ(ui->root->getChildren().back(), knob);
    // A target that starts left of the label keeps the automatic width.
    gui::Label* right = b.createLabelFor(260, knob);
    // The knob starts at 200 and the label at 260, which would make the width 200 - 260 = -60, so
    // no width is derived from the target.
    EXPECT_TRUE(right->autoSize.get());
}

TEST_F(Layout, ControlsPreparedForParameters) {
    gui::Knob* knob = knobAt(0, 0);
    // The 18000 expected below rests on this: a default in the middle of the range is 0.5 * 36000.
    ASSERT_FLOAT_EQ(gain(0)->toNormalized(gain(0)->getDefaultValue()), 0.5f);
    configureForParameter(*knob, *gain(0));
    EXPECT_EQ(knob->minimum.get(), 0);
    EXPECT_EQ(knob->maximum.get(), 36000);
    EXPECT_EQ(knob->defaultValue.get(), 18000);
    AbstractPluginParameter& shape = model.getBand(0)->shape;
    ASSERT_EQ(shape.getKind(), AbstractPluginParameter::IndexedKind);
    // Makes sure the other way of mapping is tested: an indexed parameter uses its own whole
    // values as knob positions, without scaling to 36000. The knob is the same one, so the gain's
    // limits must be overwritten.
    configureForParameter(*knob, shape);
    EXPECT_EQ(knob->minimum.get(), 0);
    EXPECT_EQ(knob->maximum.get(), int(shape.getMaximum()));
    EXPECT_EQ(knob->defaultValue.get(), int(shape.getDefaultValue()));
    if (!shape.getHelpText().empty()) {
        EXPECT_EQ(knob->hint.get(), shape.getHelpText());
    }
    EXPECT_EQ(selectAxis(Point(3, 4), 0), 3);
    EXPECT_EQ(selectAxis(Point(3, 4), 1), 4);
}

TEST_F(Layout, ImageControlsTakeTheSizeOfTheirArt) {
    LayoutBuilder& b = builder();
    // Measures the art at run time, so the expectations follow the image files. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    auto size = [&](const char* name) {
        auto* bitmap = ui->createBitmap();
        EXPECT_TRUE(gui::loadImage(*bitmap, name)) << name;
        const Point p(bitmap->getWidth(), bitmap->getHeight());
        delete bitmap;
        return p;
    };
    const Point dark = size("ButtonDarkNormal.png"), bar = size("MidiLearnLabelBackground.png");
    // With a size of zero, the comparisons with dark below would also pass for empty buttons.
    ASSERT_GT(dark.x, 0);

    // Buttons with a style of their own, placed animated.
    gui::Button* button = b.createImageButton(40, 30, "ButtonDarkNormal.png", "ButtonDarkActive.png",
                                              "ButtonDarkDown.png", "ButtonDarkOff.png", "ButtonDarkYellow.png");
    EXPECT_EQ(button->getParent(), ui->root);
    EXPECT_EQ(topLeft(button), Point(40, 30));
    EXPECT_EQ(Point(button->getWidth(), button->getHeight()), dark);
    EXPECT_EQ(button->getStyle().image(gui::Button::On).getWidth(), size("ButtonDarkYellow.png").x);
    EXPECT_EQ(button->hitThreshold.get(), LayoutBuilder::kAnimatedHitThreshold);
    gui::ToggleButton* toggle =
        b.createImageToggleButton(40, 80, "ButtonDarkNormal.png", "", "", "ButtonDarkOff.png", "");
    EXPECT_EQ(topLeft(toggle), Point(40, 80));
    EXPECT_EQ(Point(toggle->getWidth(), toggle->getHeight()), dark);
    // Each image button gets a style object of its own, so changing the images of one leaves the
    // other as it is.
    EXPECT_NE(&toggle->getStyle(), &button->getStyle());
    // Without a normal image the active one gives the size; without either the button is empty.
    gui::Button* active = b.createImageButton(0, 0, "", "ButtonDarkActive.png", "", "", "");
    EXPECT_EQ(active->getWidth(), size("ButtonDarkActive.png").x);
    gui::Button* none = b.createImageButton(5, 6, "NoSuchImage.png", "", "", "", "");
    EXPECT_EQ(topLeft(none), Point(5, 6));
    EXPECT_EQ(none->getWidth(), 0);

    // A select button on a shared style, inside a group.
    gui::Button::Style style(*ui);
    // This local style hides the fixture's member of the same name. Its normal image also gives
    // the compare button its height, dark.y, further down.
    style.loadImages("ButtonDarkNormal.png", "", "", "", "");
    auto* group = new gui::Control(*ui);
    group->parent = ui->root;
    group->setBounds(200, 100, 300, 200);
    {
        auto lock = b.beginGroup(group);
        gui::SelectButton* select = b.createSelectButton(230, 140, &style);
        EXPECT_EQ(select->getParent(), group);
        EXPECT_EQ(topLeft(select), Point(30, 40));
        EXPECT_EQ(&select->getStyle(), &style);
        EXPECT_EQ(select->hitThreshold.get(), LayoutBuilder::kAnimatedHitThreshold);
        // One choice per value of an indexed parameter, named as the parameter shows it.
        AbstractPluginParameter& shape = model.getBand(0)->shape;
        addParameterChoices(*select, shape);
        // Both ends count, hence the + 1: a range from 0 to 8 would make 9 choices.
        const int count = int(shape.getMaximum()) - int(shape.getMinimum()) + 1;
        // Stops here on a wrong count, as front() and back() must not be called on an empty list.
        ASSERT_EQ(int(select->getItemNames().size()), count);
        EXPECT_EQ(select->getItemNames().front(), shape.formatValue(shape.getMinimum()));
        EXPECT_EQ(select->getItemNames().back(), shape.formatValue(shape.getMaximum()));

        // An image label sized by its art, placed but not animated.
        gui::ImageLabel* label = b.createImageLabel(210, 110, "MidiLearnLabelBackground.png");
        EXPECT_EQ(label->getParent(), group);
        EXPECT_EQ(topLeft(label), Point(10, 10));
        EXPECT_EQ(label->getBitmap().getWidth(), bar.x);
        EXPECT_EQ(label->getWidth(), bar.x);
        EXPECT_EQ(label->hitThreshold.get(), 240);
    }
    b.parent = b.root;
    b.origin = b.baseOrigin;

    // The A/B button takes its class from the window; placed animated at the width given.
    struct CompareButton : gui::Button {
        using gui::Button::Button;
    };
    // The builder constructs the class named in the template argument, which is why CompareButton
    // inherits the constructors of Button.
    CompareButton* compare = b.createABButton<CompareButton>(600, 8, 44, &style);
    EXPECT_EQ(compare->getParent(), ui->root);
    EXPECT_EQ(topLeft(compare), Point(600, 8));
    EXPECT_EQ(compare->getWidth(), 44);
    EXPECT_EQ(compare->getHeight(), dark.y);
    EXPECT_EQ(compare->hitThreshold.get(), LayoutBuilder::kAnimatedHitThreshold);
}

} // namespace
