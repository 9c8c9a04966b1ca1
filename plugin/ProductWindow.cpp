// The window the host editors open. The generic window stands in until the equaliser's own
// window exists.
#include "window/editors/GenericEditorWindow.h"
#include "window/editors/ProductWindow.h"

GenericPluginInterface* createProductWindow(gui::UserInterface* userInterface, GenericPlugin* model,
                                            GenericPluginInterface::InterfaceListener* listener)
{
    return new GenericEditorWindow(userInterface, model, listener);
}
