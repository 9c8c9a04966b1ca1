/*
 * Lays out, paints and edits a column of text lines. A change of a text leads to fitSize(), which
 * resizes the label to its content when autoSize is on and repaints it. Painting, hit testing and
 * the edit box take their positions from getTextOrigin(), so they agree. Editing is driven by
 * editingItem: startEditing() sets it and opens one shared editor, the editor's events write text
 * back or move to another item, and finishEdit() resets it to -1.
 */
#include "gui/MultiLabel.h"

#include "gui/Bitmap.h"
#include "gui/Canvas.h"
#include "gui/Inset.h"
#include "gui/Text.h"
#include "gui/TextEditor.h"
#include "gui/UserInterface.h"

#include <algorithm>

namespace gui {

MultiLabel::MultiLabel(UserInterface& ui, int items)
    : Control(ui), itemCount(this, std::max(items, 1), 1, std::max(items, 1)) {
    // All texts are made here and the vector keeps its size afterwards; itemCount only chooses how
    // many of them are measured and drawn.
    for (int i = 0; i < std::max(items, 1); ++i) {
        texts.emplace_back(ui.createText());
        texts.back()->changed.addListener(this, &MultiLabel::onTextChanged);
    }
    fitSize();
}

MultiLabel::~MultiLabel() {
    for (auto& t : texts) t->changed.removeListener(this, &MultiLabel::onTextChanged);
    if (editor) {
        // The editor closes itself as it goes; this label hears nothing of it any more.
        editor->closed.removeListener(this, &MultiLabel::onEditorClosed);
        editor->changed.removeListener(this, &MultiLabel::onEditorChanged);
        editor->tab.removeListener(this, &MultiLabel::onEditorTab);
        editor.reset();
    }
}

void MultiLabel::onTextChanged(NotifyEvent::Argument) { fitSize(); }

void MultiLabel::propertyChanged(const void* property) {
    Control::propertyChanged(property);
    // An open edit box stays on its item when the label moves (a value display follows its
    // value, so applying an edit can move it).
    if (property == &bounds && editingItem >= 0 && editor && editor->isOpen())
        editor->rect = getEditRect().offset(getRootOffset());
    if (property == &autoSize || property == &minimumWidth || property == &lineSpacing || property == &margin ||
        property == &leftInset || property == &rightInset || property == &itemCount) {
        fitSize();
    } else if (property == &horizontalAlignment || property == &verticalAlignment || property == &backgroundColor ||
               property == &frameColor || property == &frameWidth) {
        invalidate();
    }
}

void MultiLabel::fitSize() {
    if (autoSize) {
        const auto lock = createLock();
        const int h = getContentHeight();
        // Under vertical alignment 1 or 2 the height only grows: with 20 of content and a height
        // of 50 it stays 50, leaving room to align in, while alignment 0 shrinks it to 20. A
        // change of bounds does not refit in propertyChanged(), so resizing here starts no loop.
        setSize(getContentWidth(), verticalAlignment != 0 ? std::max(h, getHeight()) : h);
    }
    invalidate();
}

bool MultiLabel::isFramed() const {
    if (backgroundImage && backgroundImage->getWidth() > 0 && backgroundImage->getHeight() > 0) return true;
    return backgroundColor.get().a != 0 || (frameColor.get().a != 0 && frameWidth >= 1);
}

Bitmap& MultiLabel::getBackgroundImage() {
    // Made on first request; while it is still empty, isFramed() and paint() ignore it.
    if (!backgroundImage) backgroundImage.reset(ui->createBitmap());
    return *backgroundImage;
}

void MultiLabel::setTextColor(Color colour) {
    for (auto& t : texts) t->colour = colour;
}

int MultiLabel::getTotalTextHeight() {
    // Spacing counts only between lines: offset 1, three lines of 10 and spacing 2 give 1 + 10 +
    // 12 + 12 = 35.
    int total = texts[0]->getDrawOffset();
    for (int i = 0; i < itemCount; ++i) total += texts[static_cast<std::size_t>(i)]->getHeight() + (i > 0 ? lineSpacing.get() : 0);
    return total;
}

int MultiLabel::getContentHeight() { return getTotalTextHeight() + (isFramed() ? 2 * margin : 0); }

int MultiLabel::getContentWidth() {
    int widest = 0;
    for (int i = 0; i < itemCount; ++i) widest = std::max(widest, texts[static_cast<std::size_t>(i)]->getWidth());
    // The minimum applies to the text alone, and insets and margins come on top: widest 40,
    // minimum 60, insets 2 and 3 and a margin of 3 give 60 + 5 + 6 = 71 when framed.
    return std::max(minimumWidth.get(), widest) + leftInset + rightInset + (isFramed() ? 2 * margin : 0);
}

Point MultiLabel::getTextOrigin(int item) {
    const int m = isFramed() ? margin.get() : 0;
    int y = 0;
    for (int i = 0; i < item; ++i) y += texts[static_cast<std::size_t>(i)]->getHeight() + lineSpacing;
    Text& text = *texts[static_cast<std::size_t>(item)];
    const int w = getWidth(), h = getHeight();
    int x;
    switch (horizontalAlignment.get()) {
    case 1: x = w / 2 - text.getWidth() / 2 - rightInset + leftInset; break;
    case 2: x = w - rightInset - m - text.getWidth(); break;
    default: x = m + leftInset; break;
    }
    switch (verticalAlignment.get()) {
    // The block is centred as a whole: height 60 and a total of 20 start the first line at 20, and
    // later lines add what lies above them.
    case 1: y += h / 2 - getTotalTextHeight() / 2; break;
    case 2: y += h - m - getTotalTextHeight(); break;
    default: y += m; break;
    }
    return Point(x, y);
}

void MultiLabel::getContentRect(Rect& out) const {
    out = insetOrEmpty(getLocalRect(), contentInset);
}

void MultiLabel::paint(Canvas& canvas) {
    if (backgroundImage && backgroundImage->getWidth() > 0 && backgroundImage->getHeight() > 0) {
        canvas.blitNineSlice(*backgroundImage, backgroundImage->getBounds(), getLocalRect(), 255, 0);
    } else if (isFramed()) {
        const Rect inner = insetOrEmpty(getLocalRect(), frameWidth);
        canvas.drawRect(inner, frameColor, frameWidth);
        canvas.fillRect(inner, backgroundColor);
    }
    if (editingItem >= 0 && isFramed()) canvas.drawRect(getEditRect(), frameColor, 1);
    for (int i = 0; i < itemCount; ++i) {
        const Point at = getTextOrigin(i);
        canvas.drawText(*texts[static_cast<std::size_t>(i)], at, 255);
    }
}

Rect MultiLabel::getEditRect() {
    // With no edit under way this gives the rectangle of the first item.
    const int item = std::max(editingItem, 0);
    Rect r = getLocalRect();
    r.left += leftInset;
    r.right -= rightInset;
    if (isFramed()) {
        r.left += margin;
        r.right -= margin;
    }
    Text& text = *texts[static_cast<std::size_t>(item)];
    r.top = getTextOrigin(item).y + text.getDrawOffset();
    r.bottom = r.top + text.getHeight();
    return r;
}

void MultiLabel::onEditStarted() { editStarted.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void MultiLabel::onEditCommitted() { editCommitted.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
void MultiLabel::onEditEnded() { editEnded.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }
bool MultiLabel::isItemEditable(int) { return true; }

void MultiLabel::startEditing(int item) {
    if (item < 0 || item >= static_cast<int>(texts.size())) return;
    if (!editor) {
        editor.reset(ui->createTextEditor());
        if (editor) {
            editor->closed.addListener(this, &MultiLabel::onEditorClosed);
            editor->changed.addListener(this, &MultiLabel::onEditorChanged);
            editor->tab.addListener(this, &MultiLabel::onEditorTab);
        }
    }
    // The earlier edit is ended first, with startingItem set so that its end handlers can tell
    // where editing goes next.
    if (editingItem >= 0) {
        startingItem = item;
        stopEditing();
        startingItem = -1;
    }
    // Set before the event and before moveEditor(), which uses it as an index. Without a platform
    // editor the edit still starts, only with no box shown.
    editingItem = item;
    onEditStarted();
    if (editor) {
        moveEditor();
        editor->open();
    }
    if (isFramed()) invalidate();
}

void MultiLabel::moveEditor() {
    Rect r = getEditRect();
    const Point o = getRootOffset();
    editor->rect = r.offset(o);
    editor->alignment = horizontalAlignment.get();
    editor->getTextObject().assign(*texts[static_cast<std::size_t>(editingItem)]);
}

void MultiLabel::stopEditing() {
    if (editingItem < 0) return;
    // Closing the editor ends the edit through its closed event.
    if (editor && editor->isOpen()) editor->close();
    // Needed when no editor is open. After a close that has already come through onEditorClosed()
    // it returns at once, as editingItem is -1.
    finishEdit();
}

void MultiLabel::finishEdit() {
    if (editingItem < 0) return;
    // Cleared before the event, so that a handler sees the edit as over and its end is reported
    // once.
    editingItem = -1;
    onEditEnded();
    if (isFramed()) invalidate();
}

void MultiLabel::onEditorClosed(NotifyEvent::Argument) { finishEdit(); }

void MultiLabel::onEditorChanged(NotifyEvent::Argument) {
    if (editingItem < 0) return;
    // Written back before the commit is reported, so that listeners read the new text.
    texts[static_cast<std::size_t>(editingItem)]->text = editor->getTextObject().text.get();
    onEditCommitted();
}

void MultiLabel::onEditorTab(NotifyEvent::Argument) { navigateEdit(editor->navigation); }

void MultiLabel::navigateEdit(int direction) {
    if (editingItem < 0) return;
    const int n = static_cast<int>(texts.size());
    int item = editingItem;
    for (;;) {
        // Adding n keeps the step back from going negative: item 0 of 3 gives (0 + 3 - 1) % 3 = 2.
        item = direction == 0 ? (item + 1) % n : (item + n - 1) % n;
        if (item == editingItem) return; // nothing else to edit
        if (isItemEditable(item)) break;
    }
    // The edit moves without being ended, so neither editEnded nor editStarted fires here.
    editingItem = item;
    if (editor && editor->isOpen()) {
        moveEditor();
        editor->navigation = 2; // reopens on the new item's text
    }
    if (isFramed()) invalidate();
}

// A point outside the drawn texts, such as one in the line spacing, gives -1.
int MultiLabel::getItemAt(Point point) {
    for (int i = 0; i < itemCount; ++i) {
        const Point at = getTextOrigin(i);
        Text& text = *texts[static_cast<std::size_t>(i)];
        if (Rect(at.x, at.y, at.x + text.getWidth(), at.y + text.getHeight()).contains(point)) return i;
    }
    return -1;
}

} // namespace gui
