// Installs folders of the setup-documents archive that the plug-in library carries.
#pragma once

#include <string_view>

// Extracts the archive's root folder of that name into the target folder (UTF-8, with or without
// a trailing "\"). Without overwrite, files already there are kept. False when the library has no
// archive, the archive is invalid or damaged, the folder is not in it, or something could not be
// written.
bool installSetupDocsFolder(std::string_view folderName, std::string_view targetFolder, bool overwrite);
