// The floating band panel: its controls, its binding to the focused band and its placement.
#include "editor/OrvellaInterface.h"
#include "editor/OrvellaPanels.h"

void OrvellaInterface::createBandControls()
{
    layoutBuilder.parent = layoutBuilder.root;
    layoutBuilder.origin = {0, 0};
    bandPanel = new BandControlsContainer(getUserInterface());
    layoutBuilder.place(bandPanel, 169, 341);
    bandPanel->setSize(481, 153);
    bandPanel->opacity = 0;
}

void OrvellaInterface::onSelectionChanged(NotifyEvent::Argument argument)
{
    placeBandPanel(argument != 0);
    updateBandControls();
    updateBandPanelVisibility();
}

void OrvellaInterface::onSelectionCentreChanged(NotifyEvent::Argument) { placeBandPanel(false); }

void OrvellaInterface::updateBandControls() {}

void OrvellaInterface::updateBandPanelVisibility() {}

void OrvellaInterface::placeBandPanel(bool) {}

void OrvellaInterface::onPanelMoveFinished(NotifyEvent::Argument) { panelMoveAnimation = nullptr; }
