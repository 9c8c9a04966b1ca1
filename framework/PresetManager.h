// The preset library: the preset folder tree with names, menu order and program numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace framework {

// One preset file.
class Preset {
public:
    explicit Preset(const std::string& path);

    // Sets bank and program and the display text "(bank/program) name".
    void setProgramNumber(int32_t bank, int32_t program);

    std::string getPath() const { return path; }
    std::string getName() const { return name; }
    std::string getDisplayText() const { return displayText; }
    int32_t getBank() const { return bank; }
    int32_t getProgram() const { return program; }

private:
    std::string path;
    std::string name;
    std::string displayText;
    int32_t bank = -1;
    int32_t program = -1;
};

// One folder of presets with its sub-folders, both sorted; scanned on construction.
class PresetFolder {
public:
    PresetFolder(const std::string& path, const std::string& extension, int32_t budgetMs);
    virtual ~PresetFolder();
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    // Replaces the contents by the folder's tree; sub-folders reached after the budget is
    // spent are listed but empty.
    void scan(const std::string& path, int32_t budgetMs);
    void clear();

    std::string getPath() const { return path; }
    std::string getName() const { return name; }
    void setName(const std::string& newName) { name = newName; }
    bool isFront() const { return front; }
    const std::vector<std::unique_ptr<PresetFolder>>& getFolders() const { return folders; }
    const std::vector<std::unique_ptr<Preset>>& getPresetList() const { return presets; }

    // Appends the tree's presets: sub-folders first (in order), then the folder's own.
    void collectPresets(std::vector<Preset*>& out) const;

protected:
    std::string extension;

private:
    void scanFolder(const std::string& path, int64_t budgetMs);

    std::vector<std::unique_ptr<PresetFolder>> folders;
    std::string name;
    std::vector<std::unique_ptr<Preset>> presets;
    bool front = false;
    std::string path;
};

// The root of the product's preset tree plus extra top-level folders listed after it.
class PresetManager : public PresetFolder {
public:
    static constexpr int32_t kScanBudgetMs = 2500;
    static constexpr int32_t kDirectionPrevious = 0;
    static constexpr int32_t kDirectionNext = 2;

    PresetManager(const std::string& path, const std::string& extension);
    ~PresetManager() override;

    // Rescans the root (not the extra folders) and numbers the whole list.
    void rescan(const std::string& path);
    // The flattened list: main tree, then each extra folder; pointers valid until the next scan.
    void getPresets(std::vector<Preset*>& out);
    Preset* getPresetByProgram(int32_t bank, int32_t program);
    Preset* findPreset(const std::string& name, bool mainTreeOnly);
    Preset* getAdjacentPreset(const std::string& path, int32_t direction);
    void addFolder(const std::string& path, const std::string& displayName);
    std::string getFileExtension() const { return managerExtension; }
    int32_t getMainPresetCount() const { return mainPresetCount; }
    const std::vector<std::unique_ptr<PresetFolder>>& getExtraFolders() const { return extraFolders; }

private:
    std::vector<std::unique_ptr<PresetFolder>> extraFolders;
    std::string managerExtension;
    int32_t mainPresetCount = 0;
};

} // namespace framework
