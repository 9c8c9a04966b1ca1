// The window the host editors open: the equaliser's own window for the equaliser's model, the
// generic window for any other.
#include "editor/OrvellaInterface.h"
#include "window/editors/GenericEditorWindow.h"
#include "window/editors/ProductWindow.h"

GenericPluginInterface* createProductWindow(gui::UserInterface* userInterface, GenericPlugin* model,
                                            GenericPluginInterface::InterfaceListener* listener)
{
    if (auto* orvella = dynamic_cast<OrvellaPlugin*>(model))
        return new OrvellaInterface(userInterface, orvella, listener);
    return new GenericEditorWindow(userInterface, model, listener);
}
