// The equaliser's window as a host editor builds it: for the equaliser's model only (throws for
// any other, which the editors turn into a refused open).
#pragma once

#include "window/GenericPluginInterface.h"

namespace editor {

window::GenericPluginInterface* createOrvellaWindow(gui::UserInterface* userInterface, framework::GenericPlugin* model,
                                                    window::GenericPluginInterface::InterfaceListener* listener);

} // namespace editor
