// Dialogs drawn inside the plug-in window: a layer over the whole window with a framed image in
// its centre, on which labels and buttons sit at offsets from a fixed origin.
#pragma once

#include <string>

#include "gui/Button.h"
#include "gui/Component.h"
#include "gui/Dialog.h"
#include "gui/Geometry.h"

namespace gui {
class Image;
class Label;
}

namespace window {

class GenericPluginInterface;

class GenericDialog : public gui::Dialog {
public:
    // The shared look of the framework dialogs.
    class Style : public gui::Component {
    public:
        explicit Style(gui::UserInterface& ui) : gui::Component(ui) {}
        ~Style() override;

        Property<std::string> frameImageName{nullptr, std::string()};
        Property<gui::Button::Style*> buttonStyle{nullptr, nullptr};
        // Origin of label and button offsets inside the frame image.
        Property<gui::Point> contentOrigin{nullptr, gui::Point()};
    };

    static constexpr int kButtonWidth = 110;

    GenericDialog(GenericPluginInterface& window, Style& style);
    ~GenericDialog() override;

    // A one-item label on the frame image; clicks pass through it.
    gui::Label* addLabel(int dx, int dy, const std::string& text);
    // A button on the frame image, at the origin's x.
    gui::Button* addButton(int dy, const std::string& caption);

    gui::Image& getFrameImage() { return *frameImage; }
    GenericPluginInterface& getWindow() const { return window; }

protected:
    GenericPluginInterface& window;
    Style& style;
    gui::Image* frameImage = nullptr;
};

// The product's name, version and legal texts; a click on it closes it.
class AboutDialog : public GenericDialog {
public:
    static constexpr const char* kDefaultCredit = "VST Plugin Technology by Steinberg";
    static constexpr const char* kContactAddress = "support@veltrane.com";
    static constexpr const char* kWebAddress = "www.veltrane.com";

    AboutDialog(GenericPluginInterface& window, Style& style);

private:
    void onFrameClicked(NotifyEvent::Argument);
};

} // namespace window
