// Test library carrying the window's artwork as data resources.
extern "C" __declspec(dllexport) int orvellaTestArtwork() {
    return 1;
}
