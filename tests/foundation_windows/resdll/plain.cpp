// Test library without resources or version block.
extern "C" __declspec(dllexport) int orvellaTestPlain() {
    return 1;
}
