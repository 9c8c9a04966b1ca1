/*
 * Scans folders on disk into a tree of presets and finds presets in it by name, program number or
 * neighbourhood. Each folder owns its subfolders and presets, and a scan replaces them all within
 * a time budget. The manager is itself the root folder and keeps a separate list of extra folders.
 * Its lookups flatten everything into one list, main tree first, through getPresets, which also
 * records where the main tree ends. Program numbers are positions in that list and are assigned by
 * rescan.
 */
#include "framework/PresetManager.h"

#include <algorithm>

#include "foundation/FileEnumerator.h"
#include "foundation/IntervalTimer.h"
#include "foundation/ValueText.h"

namespace framework {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The last component of a path, ignoring trailing separators.
std::string lastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    size_t begin = end;
    while (begin > 0 && !isSeparator(path[begin - 1]))
        --begin;
    // A path ending in separators gives the folder before them, and one made only of separators
    // gives an empty string.
    return path.substr(begin, end - begin);
}

// Every entry name of one kind matching pattern; nothing when the folder cannot be listed.
std::vector<std::string> listEntries(const std::string& pattern, uint32_t mode)
{
    std::vector<std::string> names;
    std::unique_ptr<FileEnumerator> e(FileEnumerator::create(pattern, mode));
    if (!e)
        return names;
    while (e->next()) {
        std::string n = e->getName();
        if (n.empty() || n == "." || n == "..")
            continue;
        // A name that could climb out of or across folders is not taken.
        if (n.find('\\') != std::string::npos || n.find('/') != std::string::npos)
            continue;
        names.push_back(std::move(n));
    }
    return names;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Preset

Preset::Preset(const std::string& path) : path(path)
{
    name = lastComponent(path);
    // A path that ends in a separator names a folder, so the preset gets no name.
    if (!path.empty() && isSeparator(path.back()))
        name.clear();
    // Only the last extension goes: "Lead.v2.vtp" becomes "Lead.v2".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
}

void Preset::setProgramNumber(int32_t newBank, int32_t newProgram)
{
    bank = newBank;
    program = newProgram;
    // Bank 1, program 5 and the name "Lead" give "(1/5) Lead". The text is built once here, so it
    // must be set again if the name changes.
    std::string text("(");
    text += std::to_string(bank);
    text += '/';
    text += std::to_string(program);
    text += ") ";
    text += name;
    displayText = std::move(text);
}

// ---------------------------------------------------------------------------------------------
// PresetFolder

PresetFolder::PresetFolder(const std::string& path, const std::string& extension, int32_t budgetMs)
    : extension(extension)
{
    scan(path, budgetMs);
}

PresetFolder::~PresetFolder() = default;

void PresetFolder::clear()
{
    folders.clear();
    presets.clear();
}

void PresetFolder::scan(const std::string& newPath, int32_t budgetMs)
{
    scanFolder(newPath, budgetMs);
}

void PresetFolder::scanFolder(const std::string& newPath, int64_t budgetMs)
{
    std::unique_ptr<IntervalTimer> timer(IntervalTimer::create());
    // This destroys the old presets, so Preset pointers handed out before a scan must not be used
    // after it.
    clear();
    path = newPath;
    if (!path.empty() && !isSeparator(path.back()))
        path += '\\';
    name = lastComponent(path);
    // A leading underscore sorts the folder ahead of its siblings and is cut from the displayed
    // name, while path keeps it.
    front = !name.empty() && name[0] == '_';
    if (front)
        name.erase(0, 1);
    // Path and name are already set at this point, so a folder reached with no budget left still
    // appears in the tree, only empty.
    if (path.empty() || budgetMs < 1)
        return;

    for (const std::string& entry : listEntries(path + "*", FileEnumerator::kFolders)) {
        const int64_t elapsed = timer ? static_cast<int64_t>(timer->getElapsedMs()) : 0;
        auto folder = std::make_unique<PresetFolder>("", extension, 0);
        // A subfolder gets what remains of this folder's budget: with 100 ms given and 30 spent,
        // it may use 70. Without a timer elapsed stays 0 and the full budget is passed down.
        folder->scanFolder(path + entry, budgetMs - elapsed);
        folders.push_back(std::move(folder));
    }
    std::stable_sort(folders.begin(), folders.end(),
        [](const std::unique_ptr<PresetFolder>& a, const std::unique_ptr<PresetFolder>& b) {
            if (a->front != b->front)
                return a->front;
            return compareNoCase(a->name, b->name) < 0;
        });

    for (const std::string& entry : listEntries(path + "*" + extension, FileEnumerator::kFiles))
        presets.push_back(std::make_unique<Preset>(path + entry));
    // Sorting ignores case, and the stable sort keeps names that compare equal in the order they
    // were listed.
    std::stable_sort(presets.begin(), presets.end(),
        [](const std::unique_ptr<Preset>& a, const std::unique_ptr<Preset>& b) {
            return compareNoCase(a->getName(), b->getName()) < 0;
        });
}

void PresetFolder::collectPresets(std::vector<Preset*>& out) const
{
    // Subfolders come before the folder's own presets. This order decides program numbers and
    // neighbours, so changing it renumbers presets. The pointers stay owned by their folders.
    for (const auto& folder : folders)
        folder->collectPresets(out);
    for (const auto& preset : presets)
        out.push_back(preset.get());
}

// ---------------------------------------------------------------------------------------------
// PresetManager

PresetManager::PresetManager(const std::string& path, const std::string& extension)
    : PresetFolder(path, extension, kScanBudgetMs), managerExtension(extension)
{
}

PresetManager::~PresetManager() = default;

void PresetManager::getPresets(std::vector<Preset*>& out)
{
    out.clear();
    collectPresets(out);
    // Taken before the extra folders are appended, so it marks the boundary that findPreset and
    // getAdjacentPreset rely on.
    mainPresetCount = static_cast<int32_t>(out.size());
    for (const auto& folder : extraFolders)
        folder->collectPresets(out);
}

void PresetManager::rescan(const std::string& newPath)
{
    scan(newPath, kScanBudgetMs);
    std::vector<Preset*> list;
    getPresets(list);
    // Each bank holds 128 programs, so list position 300 becomes bank 2, program 44. Extra folders
    // are numbered after the main tree but are not scanned again here.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->setProgramNumber(static_cast<int32_t>(i / 128), static_cast<int32_t>(i % 128));
}

Preset* PresetManager::getPresetByProgram(int32_t bank, int32_t program)
{
    std::vector<Preset*> list;
    getPresets(list);
    // The reverse of the numbering in rescan: bank 2, program 44 gives 300. The product is formed
    // in 64 bits so that a large bank cannot overflow before the range check.
    const int64_t index = static_cast<int64_t>(bank) * 128 + program;
    if (index < 0 || index >= static_cast<int64_t>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(index)];
}

Preset* PresetManager::findPreset(const std::string& presetName, bool mainTreeOnly)
{
    std::vector<Preset*> list;
    getPresets(list);
    const size_t count = mainTreeOnly ? static_cast<size_t>(mainPresetCount) : list.size();
    // The match is exact, including case, and the first hit wins, so a main-tree preset comes
    // before one of the same name in an extra folder.
    for (size_t i = 0; i < count; ++i)
        if (list[i]->getName() == presetName)
            return list[i];
    return nullptr;
}

Preset* PresetManager::getAdjacentPreset(const std::string& presetPath, int32_t direction)
{
    std::vector<Preset*> list;
    getPresets(list);
    const size_t n = list.size();
    size_t i = 0;
    while (i < n && list[i]->getPath() != presetPath)
        ++i;
    if (i == n)
        return nullptr;
    size_t j = i;
    if (direction == kDirectionPrevious)
        j = (i + n - 1) % n;
    else if (direction == kDirectionNext)
        j = (i + 1) % n;
    const size_t mainCount = static_cast<size_t>(mainPresetCount);
    // Stepping from the main tree stays inside it: with 5 main presets out of 8, next from 4 gives
    // 5 and is turned back to 0, and previous from 0 gives 7 and becomes 4. A start in the extra
    // folders has no such limit and can step into the main tree.
    if (i < mainCount && j >= mainCount)
        j = direction == kDirectionNext ? 0 : mainCount - 1;
    return list[j];
}

void PresetManager::addFolder(const std::string& folderPath, const std::string& displayName)
{
    auto folder = std::make_unique<PresetFolder>(folderPath, managerExtension, kScanBudgetMs);
    // The display name is set after the constructor's scan, which would otherwise overwrite it
    // with the folder's own name.
    if (!displayName.empty())
        folder->setName(displayName);
    extraFolders.push_back(std::move(folder));
}

} // namespace framework
