// The window's floating band panel and EQ Match panel.
#pragma once

#include "editor/OrvellaInterface.h"
#include "gui/Control.h"

class OrvellaInterface::BandControlsContainer : public gui::Control {
public:
    explicit BandControlsContainer(gui::UserInterface& ui) : gui::Control(ui) {}
};

class OrvellaInterface::EQMatchPanel : public gui::Control {
public:
    explicit EQMatchPanel(OrvellaInterface& window) : gui::Control(window.getUserInterface()) {}
    // Follows the EQ display's grab and match modes.
    virtual void updateState() {}
};
