// The window's floating band panel, EQ Match panel and piano display.
#pragma once

#include "editor/BandControlsContainer.h"
#include "editor/EQMatchPanel.h"
#include "editor/OrvellaPianoDisplay.h"

namespace editor {

} // namespace editor
