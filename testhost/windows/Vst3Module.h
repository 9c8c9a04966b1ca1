// Loads a VST 3 module: a bundle folder (Name.vst3/Contents/x86_64-win/Name.vst3) or the file
// itself, and asks it for its factory.
#pragma once

#include <string>

namespace Steinberg {
class IPluginFactory;
}

namespace vst3host {

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // False with an error text when the module cannot be loaded or has no factory.
    bool load(const std::string& path, std::string& error);
    // A new reference to the module's factory, or null.
    Steinberg::IPluginFactory* getFactory() const;
    // The file that was loaded.
    const std::string& getFilePath() const { return filePath; }

private:
    void* handle = nullptr;
    std::string filePath;
};

// The binary inside a bundle, or the path itself when it names a file.
std::string resolveBundle(const std::string& path);

}  // namespace vst3host
