// An in-place editor of one line (or a few) of text over the window, backed by a native edit box.
// Enter or Tab commits and closes it, Escape cancels, a click elsewhere commits.
#pragma once
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "gui/Component.h"
#include "gui/Geometry.h"

#include <string>
#include <vector>

namespace gui {

class Control;
class Text;

class TextEditor : public Component {
public:
    explicit TextEditor(UserInterface& ui);
    // Deletes pending catchers and the text object; a derived editor closes itself first.
    ~TextEditor() override;

    // 0 left, 1 centred, 2 right.
    Property<int> alignment{nullptr, 0};
    // Where the edit box goes, window coordinates; an open box follows a change.
    Property<Rect> rect{this, Rect()};
    // Set by commit; a listener of changed may clear it to reject the text.
    Property<bool> accepted{nullptr, false};
    // Enter, Tab and clicks outside close the editor; Escape cancels.
    Property<bool> autoClose{nullptr, true};
    // How the last edit ended: 0 Enter or Tab, 1 Shift+Tab; a listener may set 2 to reopen.
    Property<int> navigation{nullptr, 0};
    // Fired with the editor as argument.
    NotifyEvent closed, changed, tab;

    // Code 0 closes, code 1 deletes the catchers of earlier outside clicks.
    void handleMessage(std::int32_t code, std::int32_t data) override;
    void propertyChanged(const void* property) override;

    // [ui] only; otherwise nothing happens.
    void open();
    void close();
    // Takes the edited text; changed fires when it differs from the text at opening. False when
    // a changed listener deleted the editor: the caller must not touch it any more.
    bool commit();

    bool isOpen() const { return openState; }
    Text& getTextObject() { return *textObject; }
    const std::string& getInitialText() const { return initialText; }

protected:
    virtual void openNativeEditor() = 0;
    virtual void closeNativeEditor() = 0;
    virtual void selectAll() = 0;
    // Moves the open native box to rect.
    virtual void moveNativeEditor() {}
    // Stores the native box's text into the text object.
    virtual void fetchText() = 0;

    // The key handling of the native box, shared by the platforms.
    void onEnterKey();
    void onTabKey(bool shift);
    void onEscapeKey();
    // Ends an accepted edit: reopens when a listener asked for it, else closes after the key.
    void endEdit();

    bool openState = false;
    Control* catcher = nullptr;
    std::vector<Control*> catchersToDelete;
    Text* textObject;
    std::string initialText;

    // Notifies event; false when a listener deleted the editor meanwhile.
    bool notifySurviving(NotifyEvent& event);

private:
    void onOutsideClick(NotifyEvent::Argument);
    // The innermost running notifySurviving's flag, set by the destructor.
    bool* deletedFlag = nullptr;
    void deleteCatchers();
};

} // namespace gui
