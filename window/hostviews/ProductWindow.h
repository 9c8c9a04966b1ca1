// The window a host editor opens: a factory the product defines once.
#pragma once

#include "window/GenericPluginInterface.h"

namespace window {

// Builds the product window on a user interface (the window owns it from its construction on)
// for a model, with the host editor as its listener. May throw; the editors catch it.
using ProductWindowFactory = GenericPluginInterface* (*)(gui::UserInterface* userInterface, framework::GenericPlugin* model,
                                                          GenericPluginInterface::InterfaceListener* listener);

// The product's own factory; defined by the library that links the product together.
GenericPluginInterface* createProductWindow(gui::UserInterface* userInterface, framework::GenericPlugin* model,
                                            GenericPluginInterface::InterfaceListener* listener);

} // namespace window
