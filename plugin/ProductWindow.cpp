// The window the host editors open: the equaliser's own window for the equaliser's model, the
// generic window for any other.
#include "editor/OrvellaWindowFactory.h"
#include "equaliser/OrvellaPlugin.h"
#include "window/hostviews/GenericEditorWindow.h"
#include "window/hostviews/ProductWindow.h"

using namespace framework;
using namespace equaliser;
using namespace window;
using namespace editor;

GenericPluginInterface* window::createProductWindow(gui::UserInterface* userInterface, GenericPlugin* model,
                                                    GenericPluginInterface::InterfaceListener* listener)
{
    if (dynamic_cast<OrvellaPlugin*>(model))
        return createOrvellaWindow(userInterface, model, listener);
    return new GenericEditorWindow(userInterface, model, listener);
}
