/*
 * Drives an editing session around a native edit box supplied by the derived class. open remembers
 * the starting text and may cover the window with a catcher control, whose click ends the session;
 * keys and outside clicks go through commit, then close directly or by a posted message. Listeners
 * may delete the editor while it notifies them, so callers stop as soon as commit or
 * notifySurviving returns false.
 */
#include "gui/TextEditor.h"

#include "gui/Control.h"
#include "gui/RootControl.h"
#include "gui/Text.h"
#include "gui/UserInterface.h"

namespace gui {

TextEditor::TextEditor(UserInterface& ui) : Component(ui), textObject(ui.createText()) {}

TextEditor::~TextEditor() {
    if (deletedFlag) *deletedFlag = true;
    delete catcher;
    catcher = nullptr;
    deleteCatchers();
    delete textObject;
}

void TextEditor::handleMessage(std::int32_t code, std::int32_t) {
    if (code == 0)
        close();
    else if (code == 1)
        deleteCatchers();
}

void TextEditor::deleteCatchers() {
    std::vector<Control*> pending;
    // The list is emptied first, so no deleted pointer remains in it while the controls are
    // destroyed.
    pending.swap(catchersToDelete);
    for (Control* c : pending) delete c;
}

void TextEditor::open() {
    if (openState || !ui->isUiThread()) return;
    if (autoClose) {
        RootControl* root = ui->getRootControl();
        catcher = new Control(*ui);
        catcher->setBounds(0, 0, root ? root->getWidth() : 0, root ? root->getHeight() : 0);
        catcher->parent = root;
        catcher->clicked.setHandler(NotifyEvent::createHandler(this, &TextEditor::onOutsideClick));
    }
    openState = true;
    initialText = textObject->text.get();
    openNativeEditor();
}

void TextEditor::close() {
    if (!openState || !ui->isUiThread()) return;
    closeNativeEditor();
    delete catcher;
    catcher = nullptr;
    openState = false;
    // Comes last, with no member touched afterwards, because a closed listener may delete the
    // editor.
    if (!ui->isDestroying()) closed.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

// The flag lives on the stack, so it outlasts the editor. The destructor sets only the innermost
// flag; when notifications are nested, each level passes the result to the next one out as it
// returns, without touching members.
bool TextEditor::notifySurviving(NotifyEvent& event) {
    bool deleted = false;
    bool* outer = deletedFlag;
    deletedFlag = &deleted;
    event.notify(reinterpret_cast<NotifyEvent::Argument>(this));
    if (deleted) {
        if (outer) *outer = true;
        return false;
    }
    deletedFlag = outer;
    return true;
}

bool TextEditor::commit() {
    fetchText();
    // Set before changed fires, so that a listener can still clear it.
    accepted = true;
    if (textObject->text.get() == initialText) return true;
    return notifySurviving(changed);
}

void TextEditor::onOutsideClick(NotifyEvent::Argument) {
    if (catcher) {
        catcher->visible = false;
        catchersToDelete.push_back(catcher);
        // Cleared so that close, called below, does not delete the control whose click is still
        // running.
        catcher = nullptr;
        ui->postMessage(this, 1, 0); // it is in the middle of its own click
    }
    if (commit()) close();
}

void TextEditor::propertyChanged(const void* property) {
    Component::propertyChanged(property);
    if (property == &rect && openState) moveNativeEditor();
}

void TextEditor::endEdit() {
    if (navigation == 2) {
        closeNativeEditor();
        // The committed text becomes the new baseline, so the next commit compares against it.
        initialText = textObject->text.get();
        openNativeEditor();
        return;
    }
    ui->postMessage(this, 0, 0);
}

void TextEditor::onEnterKey() {
    // In word wrap mode Enter does not end the edit.
    if (textObject->layoutMode == 2) return;
    if (!commit() || !autoClose) return;
    if (accepted) {
        navigation = 0;
        endEdit();
    } else {
        selectAll();
    }
}

void TextEditor::onTabKey(bool shift) {
    if (!commit() || !autoClose) return;
    if (accepted) {
        navigation = shift ? 1 : 0;
        if (!notifySurviving(tab)) return;
        endEdit();
    } else {
        selectAll();
    }
}

void TextEditor::onEscapeKey() {
    // Closed after the key message, like Enter and Tab: a closed listener may delete the editor.
    if (autoClose) ui->postMessage(this, 0, 0);
}

} // namespace gui
