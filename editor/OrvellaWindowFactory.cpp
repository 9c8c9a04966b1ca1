/*
 * Builds the equaliser's window once the model has proved to be an OrvellaPlugin.
 */
#include "editor/OrvellaWindowFactory.h"

#include <stdexcept>

#include "editor/OrvellaInterface.h"

using namespace framework;
using namespace equaliser;
using namespace window;

namespace editor {

GenericPluginInterface* createOrvellaWindow(gui::UserInterface* userInterface, GenericPlugin* model,
                                            GenericPluginInterface::InterfaceListener* listener)
{
    // The cast gives null for a null model as well as for one of another type, so both end in the
    // throw below.
    auto* orvella = dynamic_cast<OrvellaPlugin*>(model);
    if (!orvella) {
        delete userInterface; // the window would have owned it
        throw std::invalid_argument("the equaliser's window needs the equaliser's model");
    }
    return new OrvellaInterface(userInterface, orvella, listener);
}

} // namespace editor
