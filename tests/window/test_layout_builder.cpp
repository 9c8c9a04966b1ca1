// The layout builder: positions in window coordinates, wrappers, groups, and controls prepared
// for the model's parameters.
#include "tests/window/KnobRow.h"

#include "gui/Button.h"
#include "gui/ControlBar.h"
#include "gui/MultiLabel.h"
#include "window/LayoutBuilder.h"
#include "window/ParameterControls.h"

using gui::Point;

namespace {

struct Layout : windowtest::KnobFixture {
    LayoutBuilder& builder() const { return window->layoutBuilder; }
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
        auto lock = b.beginGroup(inner);
        ASSERT_TRUE(lock);
        gui::Label* label = b.createLabel(120, 70, 50, 12);
        EXPECT_EQ(label->getParent(), inner);
        EXPECT_EQ(topLeft(label), Point(10, 10));
        EXPECT_EQ(label->getWidth(), 50);
        EXPECT_EQ(label->getHeight(), 12);
    }
    b.parent = b.root;
    b.origin = b.baseOrigin;

    // A pending wrapper takes the next control whatever its position; the next one is placed.
    gui::ControlBar* bar = b.createControlBar(0, 500, 400, 30);
    gui::FlexibleControl* space = nullptr;
    {
        b.parent = bar;
        space = b.createFlexibleSpace(80, 40, 0, 2);
        b.parent = b.root;
    }
    EXPECT_EQ(space->getParent(), bar);
    EXPECT_EQ(space->getHeight(), 30);
    EXPECT_EQ(space->minWidth.get(), 40);
    EXPECT_EQ(space->weight.get(), 2);
    b.pendingWrapper = space;
    gui::Button* wrapped = b.createButton(500, 500, &buttonStyle);
    EXPECT_EQ(wrapped->getParent(), space);
    EXPECT_EQ(topLeft(wrapped), Point(0, 0));
    EXPECT_EQ(wrapped->getWidth(), space->getWidth());
    EXPECT_EQ(wrapped->anchors.get(), 7u);
    EXPECT_EQ(space->getHeight(), wrapped->getHeight());
    EXPECT_EQ(b.pendingWrapper, nullptr);
    gui::Button* next = b.createButton(500, 520, &buttonStyle);
    EXPECT_EQ(next->getParent(), ui->root);
    EXPECT_EQ(topLeft(next), Point(500, 520));
}

TEST_F(Layout, LabelsLineUpWithTheirTargets) {
    LayoutBuilder& b = builder();
    gui::Knob* knob = b.createKnob(200, 40, *style);
    gui::Label* label = b.createLabelFor(120, knob);
    EXPECT_EQ(topLeft(label), Point(120, 40));
    EXPECT_FALSE(label->autoSize.get());
    EXPECT_EQ(label->getWidth(), 80);
    EXPECT_EQ(label->getHeight(), knob->getHeight());
    EXPECT_EQ(label->verticalAlignment.get(), 1);
    EXPECT_EQ(ui->root->getChildren().back(), knob);
    // A target that starts left of the label keeps the automatic width.
    gui::Label* right = b.createLabelFor(260, knob);
    EXPECT_TRUE(right->autoSize.get());
}

TEST_F(Layout, ControlsPreparedForParameters) {
    gui::Knob* knob = knobAt(0, 0);
    ASSERT_FLOAT_EQ(gain(0)->toNormalized(gain(0)->getDefaultValue()), 0.5f);
    configureForParameter(*knob, *gain(0));
    EXPECT_EQ(knob->minimum.get(), 0);
    EXPECT_EQ(knob->maximum.get(), 36000);
    EXPECT_EQ(knob->defaultValue.get(), 18000);
    AbstractPluginParameter& shape = model.getBand(0)->shape;
    ASSERT_EQ(shape.getKind(), AbstractPluginParameter::IndexedKind);
    configureForParameter(*knob, shape);
    EXPECT_EQ(knob->minimum.get(), 0);
    EXPECT_EQ(knob->maximum.get(), int(shape.getMaximum()));
    EXPECT_EQ(knob->defaultValue.get(), int(shape.getDefaultValue()));
    if (!shape.getHelpText().empty())
        EXPECT_EQ(knob->hint.get(), shape.getHelpText());
    EXPECT_EQ(selectAxis(Point(3, 4), 0), 3);
    EXPECT_EQ(selectAxis(Point(3, 4), 1), 4);
}

} // namespace
