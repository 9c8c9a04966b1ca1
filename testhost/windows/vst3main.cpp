// The VST 3 test host as a console program:
//   vst3host <bundle or .vst3> list
//   vst3host <bundle or .vst3> render <in.wav> <out.wav> [block] [id=normalised ...]
//   vst3host <bundle or .vst3> state <in.wav> <out.wav> <state file>   (loads a saved state first)
//   vst3host <bundle or .vst3> editor <out.png> [graphics]   (attaches the editor view, writes a
//                                                            screenshot; graphics 0 GDI, 1 OpenGL)
// render also writes the component state after the run to <out.wav>.state.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testhost/Vst3Session.h"
#include "testhost/WavFile.h"
#include "testhost/windows/EditorFrame.h"
#include "testhost/windows/Vst3EditorHost.h"
#include "testhost/windows/Vst3Module.h"

using namespace vst3host;

namespace {

// Returns 2, so a script can tell a wrong command line from a failed run, which returns 1.
int usage()
{
    std::fprintf(stderr, "usage: vst3host <bundle> list | render <in.wav> <out.wav> [block] [id=value ...] | "
                         "state <in.wav> <out.wav> <state file> | editor <out.png>\n");
    return 2;
}

// Reads class information only: the session is never created or connected here, so a plug-in that
// fails to start can still be listed.
int list(IPluginFactory* factory)
{
    PFactoryInfo info {};
    factory->getFactoryInfo(&info);
    std::printf("vendor %s\nurl %s\nemail %s\nflags %d\n", info.vendor, info.url, info.email, info.flags);
    Session session(factory);
    for (const PClassInfo2& c : session.listClasses()) {
        std::printf("class %s | %s | %s | %s | %s\n", c.name, c.category, c.subCategories, c.version, c.sdkVersion);
    }
    return 0;
}

// Replaces the contents of bytes with the whole file. It returns false only if the file cannot be
// opened; an empty file gives true and no bytes.
bool readFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Serves both render and state; withState decides whether argv[5] is a state file or an optional
// block size. The caller must have checked that argv[3] and argv[4] exist.
int render(IPluginFactory* factory, int argc, char** argv, bool withState)
{
    WavData in;
    std::string why;
    if (!readWavFile(argv[3], in, &why)) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[3], why.c_str());
        return 1;
    }
    // The session is fed a left and a right channel below, so a mono file is doubled. Channels
    // after the second are ignored.
    if (in.channels.size() == 1) in.channels.push_back(in.channels[0]);
    Session session(factory);
    if (!session.create() || !session.connect(Session::Link::Direct)) {
        std::fprintf(stderr, "cannot create the plug-in\n");
        return 1;
    }
    int block = 512;
    // Index of the first argument that may be an id=value pair.
    int first = 5;
    if (withState) {
        std::vector<char> state;
        // The argument count is tested first, so argv[5] is not read when absent. The same bytes
        // go to the component and then to the controller, and either refusal ends the run.
        if (argc < 6 || !readFile(argv[5], state) || session.loadComponentState(state) != kResultOk ||
            session.loadControllerState(state) != kResultOk) {
            std::fprintf(stderr, "cannot load the state\n");
            return 1;
        }
        first = 6;
    } else if (argc > 5 && std::string(argv[5]).find('=') == std::string::npos) {
        // "render a.wav b.wav 256 3=0.5" gives block 256 and pairs from index 6; without the 256,
        // argv[5] holds a '=', so block stays 512 and pairs start at 5.
        block = std::atoi(argv[5]);
        first = 6;
    }
    // atoi gives 0 for text that is no number, so that falls back to 512 too, as do negative
    // sizes.
    if (block < 1) block = 512;
    if (!session.start(in.sampleRate, block)) {
        std::fprintf(stderr, "cannot start processing\n");
        return 1;
    }
    // Applied after any loaded state, so a pair on the command line overrides the value stored
    // there.
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) continue;
        // Base 0 lets the id be decimal, hex or octal: "0x10=0.5" sets parameter 16 to 0.5.
        session.setParameter(static_cast<ParamID>(std::strtoul(arg.substr(0, eq).c_str(), nullptr, 0)),
                             std::atof(arg.substr(eq + 1).c_str()));
    }
    WavData out;
    out.sampleRate = in.sampleRate;
    out.channels.resize(2);
    session.render(in.channels[0], in.channels[1], out.channels[0], out.channels[1], block);
    if (!writeWavFile(argv[4], out)) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    // Taken after the run, so it reflects the parameters set above.
    const std::vector<char> state = session.saveState();
    std::ofstream(std::string(argv[4]) + ".state", std::ios::binary).write(state.data(), std::streamsize(state.size()));
    std::printf("latency %u\n", session.processor()->getLatencySamples());
    return 0;
}

// A negative graphics value leaves the graphics mode alone. The mode object is declared before the
// session and so outlives it.
int editor(IPluginFactory* factory, const char* pngPath, int graphics)
{
    std::unique_ptr<ScopedGraphicsMode> mode;
    if (graphics >= 0) mode = std::make_unique<ScopedGraphicsMode>(DWORD(graphics));
    Session session(factory);
    if (!session.create() || !session.connect(Session::Link::Direct)) {
        std::fprintf(stderr, "cannot create the plug-in\n");
        return 1;
    }
    // Given up through release() rather than delete; both the failed and the successful path reach
    // the close and release at the end.
    auto* frame = new Vst3EditorHost;
    int rc = 0;
    if (!frame->open(session.controller())) {
        std::fprintf(stderr, "the plug-in attaches no editor view\n");
        rc = 1;
    } else {
        // The window paints only while its messages are dispatched, so this must come before the
        // capture.
        pumpWindowMessages(300);
        RgbImage image;
        if (!captureWindow(frame->getFrame()->getChild(), image) || !writePngFile(pngPath, image)) {
            std::fprintf(stderr, "cannot write %s\n", pngPath);
            rc = 1;
        } else {
            std::printf("editor: %d x %d, %zu colours, wrote %s\n", image.width, image.height, image.countColours(),
                        pngPath);
        }
    }
    frame->close();
    frame->release();
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before loading, since argv[1] and argv[2] are used below.
    if (argc < 3) return usage();
    Module module;
    std::string error;
    if (!module.load(argv[1], error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    IPluginFactory* factory = module.getFactory();
    if (factory == nullptr) {
        std::fprintf(stderr, "the module gave no factory\n");
        return 1;
    }
    const std::string command = argv[2];
    if (command == "list") return list(factory);
    // The counts include the program name, so render with two files needs five. A known command
    // with too few arguments falls through to the usage text.
    if (command == "render" && argc >= 5) return render(factory, argc, argv, false);
    if (command == "state" && argc >= 6) return render(factory, argc, argv, true);
    if (command == "editor" && argc >= 4) return editor(factory, argv[3], argc >= 5 ? std::atoi(argv[4]) : -1);
    factory->release();
    return usage();
}
