// The setup-documents archive: any bytes are installed into a scratch folder; nothing may appear
// outside the target folder.
#include "FuzzInput.h"
#include "foundation/SetupDocsReader.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The process id keeps fuzzing processes running side by side out of each other's folders.
    static const fs::path base = fs::temp_directory_path() / ("orvella_fuzz_setup_" + std::to_string(getpid()));
    std::error_code ec;
    // Clears whatever an earlier input left, so that each file found below comes from this one.
    fs::remove_all(base, ec);
    fs::create_directories(base / "sandbox", ec);
    // The target is joined with a backslash but checked below as a nested path. Where a backslash
    // is an ordinary file-name character, the reader has to turn it into a separator, or its
    // output lands beside the sandbox and aborts.
    const std::string target = (base / "sandbox").string() + "\\Target";
    auto stream = fuzz::streamOf(data + 1, size - 1);
    SetupDocsReader reader(&stream, (data[0] & 1) != 0);
    reader.installFolder((data[0] & 2) ? "FactoryPresets" : "ApplicationData", target);
    const fs::path allowed = base / "sandbox" / "Target";
    for (const auto& e : fs::recursive_directory_iterator(base, ec)) {
        const fs::path path = e.path();
        // The harness made this folder itself, and it lies above the allowed one.
        if (path == base / "sandbox") continue;
        // Sandbox/Target/a.txt becomes "a.txt" and passes; a file x directly in the base becomes
        // "../../x" and aborts.
        const auto rel = path.lexically_relative(allowed).string();
        if (rel.empty() || rel.rfind("..", 0) == 0) std::abort();
    }
    fs::remove_all(base, ec);
    return 0;
}
