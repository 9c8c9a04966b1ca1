// Modal choosers of a file to open or save and of a folder; the platform shows them.
#pragma once
#include "foundation/Property.h"

#include <string>

namespace gui {

class OpenSaveDialog {
public:
    OpenSaveDialog() = default;
    OpenSaveDialog(const OpenSaveDialog&) = delete;
    OpenSaveDialog& operator=(const OpenSaveDialog&) = delete;
    virtual ~OpenSaveDialog() = default;

    // The chosen file after a successful show (UTF-8).
    Property<std::string> path{nullptr, std::string()};
    Property<std::string> defaultExtension{nullptr, std::string()};
    // Pairs of description and pattern separated by "|".
    Property<std::string> filter{nullptr, std::string()};
    Property<std::string> initialFolder{nullptr, std::string()};

    // True when the user chose a file; a cancel leaves path unchanged.
    virtual bool show() = 0;
};

class SelectFolderDialog {
public:
    SelectFolderDialog() = default;
    SelectFolderDialog(const SelectFolderDialog&) = delete;
    SelectFolderDialog& operator=(const SelectFolderDialog&) = delete;
    virtual ~SelectFolderDialog() = default;

    // The initial folder, and the chosen one (with a trailing separator) after success.
    Property<std::string> path{nullptr, std::string()};
    Property<std::string> title{nullptr, std::string()};

    virtual bool show() = 0;
};

// The dialog title: ":" appended unless empty or already there.
std::string makeFolderDialogTitle(const std::string& title);

} // namespace gui
