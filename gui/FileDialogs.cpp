/*
 * Turns "Choose" into "Choose:", leaving "Choose:" and an empty title unchanged.
 */
#include "gui/FileDialogs.h"

namespace gui {

std::string makeFolderDialogTitle(const std::string& title) {
    if (title.empty() || title.back() == ':') return title;
    return title + ":";
}

} // namespace gui
