// Several lines of text with alignment, frame, background and editing of one line at a time;
// Label is the plain one-item kind.
#pragma once
#include "gui/Color.h"
#include "gui/Control.h"

#include <memory>
#include <vector>

namespace gui {

class Bitmap;
class Text;
class TextEditor;

class MultiLabel : public Control {
public:
    MultiLabel(UserInterface& ui, int items);
    ~MultiLabel() override;

    Property<int> horizontalAlignment{this, 0};
    Property<bool> autoSize{this, true};
    Property<Color> backgroundColor{this, Color(255, 255, 255, 0)};
    Property<Color> frameColor{this, Color(0, 0, 0, 0)};
    Property<int> frameWidth{this, 1};
    Property<int> verticalAlignment{this, 0};
    Property<int> leftInset{this, 0};
    Property<int> lineSpacing{this, 0};
    // Inside the frame; only when framed.
    Property<int> margin{this, 3};
    Property<int> minimumWidth{this, 0};
    LimitedProperty<int> itemCount;
    Property<int> rightInset{this, 0};
    Property<int> contentInset{nullptr, 0};
    NotifyEvent editStarted, editCommitted, editEnded;

    void propertyChanged(const void* property) override;
    void paint(Canvas& canvas) override;
    void getContentRect(Rect& out) const override;

    virtual void onEditStarted();
    virtual int getContentHeight();
    virtual int getContentWidth();
    virtual Point getTextOrigin(int item);
    virtual void onEditCommitted();
    virtual void onEditEnded();
    virtual bool isItemEditable(int item);

    Text& getText(int item) { return *texts[static_cast<std::size_t>(item)]; }
    void setTextColor(Color colour);
    // Drawn stretched in place of frame and fill; an empty bitmap removes it.
    Bitmap& getBackgroundImage();
    bool isFramed() const;
    int getTotalTextHeight();

    // Opens the in-place editor (made through the UserInterface on first use) over the item.
    void startEditing(int item);
    // Ends the edit: closes the editor, and no item is being edited.
    void stopEditing();
    // Tab (0) or Shift+Tab (1) from the editing item to the next editable one, wrapping; the
    // editor moves there and reopens on its text.
    void navigateEdit(int direction);
    // Null before the first edit, or when the platform has no editor.
    TextEditor* getEditor() const { return editor.get(); }
    int getEditingItem() const { return editingItem; }
    // While startEditing ends the edit before it: the item about to be edited, else -1.
    int getStartingItem() const { return startingItem; }
    int getItemAt(Point point);
    Rect getEditRect();

private:
    void onTextChanged(NotifyEvent::Argument);
    void fitSize();
    void onEditorClosed(NotifyEvent::Argument);
    void onEditorChanged(NotifyEvent::Argument);
    void onEditorTab(NotifyEvent::Argument);
    // Places the editor over the editing item and gives it the item's text.
    void moveEditor();
    void finishEdit();

    std::unique_ptr<Bitmap> backgroundImage;
    int editingItem = -1;
    int startingItem = -1;
    std::vector<std::unique_ptr<Text>> texts;
    std::unique_ptr<TextEditor> editor;
};

class Label : public MultiLabel {
public:
    explicit Label(UserInterface& ui) : MultiLabel(ui, 1) {}
};

} // namespace gui
