// vst2host: loads a VST 2.4 plug-in library and drives it from the command line.
//
//   vst2host PLUGIN.dll [options]
//     --info                  names, vendor, unique ID, pins, parameter count, delay
//     --params                every parameter: index, name, value, display text
//     --bands                 the enabled bands of a 7-parameters-per-band equaliser
//     --rate HZ --block N     sample rate (48000) and block size (512)
//     --vendor V --product P --host-version N   pose as another host
//     --set I=V               host parameter I to the normalised value V (repeatable)
//     --text I=TEXT           host parameter I from a text the plug-in parses (repeatable)
//     --program NAME          sends MIDI program changes (idle calls between them) until the
//                             plug-in's program name is NAME
//     --in FILE.wav | --demo-signal   the signal: a file, or noise bursts and a sweep
//     --out FILE.wav          writes the rendered signal (32-bit float)
//     --measure F1,F2,...     prints the gain from input to output at these frequencies, next to
//                             the curve the plug-in reports for them (its vendor request, when it has one)
//     --bench SECONDS         ns per frame over noise, in blocks of --block frames
//     --automate I1,I2,...    with --bench: moves these parameters every block
//     --editor FILE.png       opens the editor in the host's window, writes a screenshot of it
//                             and closes it again
//     --graphics N            the window kind for this run: 0 GDI, 1 OpenGL
//     --user-value KEY/NAME=N sets the DWORD NAME under HKEY_CURRENT_USER\KEY ('/' between the
//                             names) for this run, as the user's setting the plug-in reads
//     --noise MS              with --editor: feeds white noise through process for MS
//                             milliseconds of editor idle before the screenshot (the analyser runs)
//     --script FILE           with --editor: after the first screenshot, runs the steps of FILE
//                             in the open editor, one a line: "move X Y", "click X Y",
//                             "dblclick X Y", "drag X0 Y0 X1 Y1", "choose X Y ITEM" (a click
//                             that opens a menu, then its item ITEM), "type TEXT", "key tab|return|escape",
//                             "wait MS" (editor idle, with noise when --noise is given) and
//                             "shot FILE.png" (a screenshot); '#' starts a comment line
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testhost/Signals.h"
#include "testhost/WavFile.h"
#include "testhost/windows/EditorFrame.h"
#include "testhost/windows/UserScript.h"
#include "testhost/windows/Vst2TestHost.h"

namespace {

std::wstring widen(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), w.data(), n);
    return w;
}

std::vector<double> parseList(const std::string& s) {
    std::vector<double> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atof(item.c_str()));
    return out;
}

std::string idText(int32_t id) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += char((uint32_t(id) >> shift) & 0xFF);
    return s;
}

// White noise at -12 dBFS through process, paced like a real-time stream, with the editor idle
// between the blocks.
void feedNoise(Vst2TestHost& host, float rate, int32_t block, int milliseconds) {
    const int32_t channels = std::max(host.numInputs(), host.numOutputs());
    std::vector<std::vector<float>> in(size_t(channels), std::vector<float>(size_t(block), 0.0f));
    std::vector<std::vector<float>> out(size_t(channels), std::vector<float>(size_t(block), 0.0f));
    std::vector<float*> ip, op;
    for (auto& c : in) ip.push_back(c.data());
    for (auto& c : out) op.push_back(c.data());
    uint32_t seed = 0x2545F491u;
    const DWORD start = GetTickCount();
    double streamed = 0.0;
    while (GetTickCount() - start < DWORD(milliseconds)) {
        const double due = double(GetTickCount() - start) + 20.0;
        while (streamed * 1000.0 / rate < due) {
            for (auto& c : in)
                for (float& x : c) {
                    seed = seed * 1664525u + 1013904223u;
                    x = 0.25f * (float(seed >> 8) / 8388608.0f - 1.0f);
                }
            host.process(ip.data(), op.data(), block);
            streamed += block;
        }
        host.idleEditor();
        pumpWindowMessages(15);
    }
}

bool writeShot(Vst2TestHost& host, const std::string& path) {
    RgbImage image;
    if (!captureWindow(host.getEditorFrame()->getChild(), image) || !writePngFile(path, image)) {
        std::fprintf(stderr, "vst2host: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Keys go where the system sends them: the window that has the keyboard focus.
void sendKey(HWND fallback, WPARAM key, wchar_t character) {
    HWND target = GetFocus();
    if (!target) target = fallback;
    SendMessageW(target, WM_KEYDOWN, key, 1);
    if (character) SendMessageW(target, WM_CHAR, character, 1);
    SendMessageW(target, WM_KEYUP, key, LPARAM(0xC0000001u));
}

bool runScript(Vst2TestHost& host, const std::string& path, float rate, int32_t block, bool noise) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        std::fprintf(stderr, "vst2host: cannot read %s\n", path.c_str());
        return false;
    }
    HWND window = host.getEditorFrame()->getChild();
    auto settle = [&](int ms) {
        if (noise) feedNoise(host, rate, block, ms);
        else
            for (int t = 0; t < ms; t += 30) {
                host.idleEditor();
                pumpWindowMessages(30);
            }
    };
    char buffer[1024];
    bool ok = true;
    while (ok && std::fgets(buffer, sizeof buffer, file)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::istringstream in(line);
        std::string verb;
        if (!(in >> verb) || verb[0] == '#') continue;
        int a = 0, b = 0, c = 0, d = 0;
        if (verb == "move" && in >> a >> b) userscript::mouseMove(window, a, b);
        else if (verb == "click" && in >> a >> b) userscript::click(window, a, b);
        else if (verb == "dblclick" && in >> a >> b) userscript::doubleClick(window, a, b);
        else if (verb == "drag" && in >> a >> b >> c >> d) userscript::drag(window, a, b, c, d);
        else if (verb == "choose" && in >> a >> b) {
            std::string item;
            std::getline(in >> std::ws, item);
            ok = userscript::clickAndChoose(window, a, b, std::wstring(item.begin(), item.end()));
        }
        else if (verb == "type") {
            std::string text;
            std::getline(in >> std::ws, text);
            for (char ch : text) sendKey(window, WPARAM(VkKeyScanW(wchar_t(ch)) & 0xFF), wchar_t(ch));
        } else if (verb == "key") {
            std::string name;
            in >> name;
            if (name == "tab") sendKey(window, VK_TAB, L'\t');
            else if (name == "return") sendKey(window, VK_RETURN, L'\r');
            else if (name == "escape") sendKey(window, VK_ESCAPE, 0x1B);
            else ok = false;
        } else if (verb == "wait" && in >> a) settle(a);
        else if (verb == "shot") {
            std::string out;
            in >> out;
            settle(150);
            ok = writeShot(host, out);
        } else ok = false;
        if (!ok) std::fprintf(stderr, "vst2host: script step \"%s\" failed\n", line.c_str());
        settle(60);
    }
    std::fclose(file);
    return ok;
}

int usage() {
    std::fprintf(stderr, "usage: vst2host PLUGIN.dll [--info] [--params] [--rate HZ] [--block N] [--set I=V] "
                         "[--text I=TEXT] [--program NAME] [--bands] [--in FILE | --demo-signal] [--out FILE] [--measure F,...] "
                         "[--bench SECONDS [--automate I,...]] [--vendor V] [--product P] [--host-version N] "
                         "[--editor FILE.png [--noise MS] [--script FILE]] [--graphics N] [--user-value KEY/NAME=N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    Vst2TestHost::Options options;
    float rate = 48000.0f;
    int32_t block = 512;
    bool info = false, params = false, bands = false, demo = false;
    std::string inPath, outPath, programName, editorShot, scriptPath;
    std::vector<std::pair<int32_t, float>> sets;
    std::vector<std::pair<int32_t, std::string>> texts;
    std::vector<double> measure, automate;
    double benchSeconds = 0.0;
    int graphics = -1;
    int noiseMs = 0;
    std::vector<std::unique_ptr<ScopedUserValue>> userValues;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--info") info = true;
        else if (a == "--params") params = true;
        else if (a == "--bands") bands = true;
        else if (a == "--rate") rate = float(std::atof(next().c_str()));
        else if (a == "--block") block = std::atoi(next().c_str());
        else if (a == "--vendor") options.vendor = next();
        else if (a == "--product") options.product = next();
        else if (a == "--host-version") options.vendorVersion = std::atoi(next().c_str());
        else if (a == "--in") inPath = next();
        else if (a == "--program") programName = next();
        else if (a == "--out") outPath = next();
        else if (a == "--demo-signal") demo = true;
        else if (a == "--measure") measure = parseList(next());
        else if (a == "--bench") benchSeconds = std::atof(next().c_str());
        else if (a == "--automate") automate = parseList(next());
        else if (a == "--editor") editorShot = next();
        else if (a == "--script") scriptPath = next();
        else if (a == "--graphics") graphics = std::atoi(next().c_str());
        else if (a == "--noise") noiseMs = std::max(std::atoi(next().c_str()), 0);
        else if (a == "--user-value") {
            std::wstring v = widen(next());
            const size_t eq = v.find(L'='), slash = v.rfind(L'/', eq);
            if (eq == std::wstring::npos || slash == std::wstring::npos) return usage();
            std::wstring key = v.substr(0, slash);
            for (wchar_t& c : key)
                if (c == L'/') c = L'\\';
            userValues.push_back(std::make_unique<ScopedUserValue>(
                key, v.substr(slash + 1, eq - slash - 1), DWORD(std::wcstoul(v.c_str() + eq + 1, nullptr, 0))));
        }
        else if (a == "--set" || a == "--text") {
            const std::string v = next();
            const size_t eq = v.find('=');
            if (eq == std::string::npos) return usage();
            const int32_t index = std::atoi(v.substr(0, eq).c_str());
            if (a == "--set") sets.emplace_back(index, float(std::atof(v.substr(eq + 1).c_str())));
            else texts.emplace_back(index, v.substr(eq + 1));
        } else return usage();
    }
    if (block < 1 || !(rate > 0.0f)) return usage();

    std::unique_ptr<ScopedGraphicsMode> mode;
    if (graphics >= 0) mode = std::make_unique<ScopedGraphicsMode>(DWORD(graphics));
    Vst2TestHost host(options);
    if (!host.load(widen(argv[1]))) {
        std::fprintf(stderr, "vst2host: %s: %s\n", argv[1], host.getError().c_str());
        return 1;
    }
    host.start(rate, block);
    for (auto& [index, value] : sets) host.setParameter(index, value);
    for (auto& [index, text] : texts) {
        std::vector<char> t(text.begin(), text.end());
        t.push_back(0);
        if (!host.dispatch(effString2Parameter, index, 0, t.data()))
            std::fprintf(stderr, "vst2host: parameter %d refused \"%s\"\n", index, text.c_str());
    }

    if (!programName.empty()) {
        // The plug-in reads MIDI on its audio thread and loads the preset on its own thread: a
        // block, then the idle call and any posted messages, between the program changes.
        std::vector<std::vector<float>> silence(size_t(host.numInputs()), std::vector<float>(size_t(block), 0.0f));
        std::vector<std::vector<float>> out;
        bool found = false;
        for (int bank = 0; bank < 4 && !found; ++bank)
            for (int program = 0; program < 128 && !found; ++program) {
                host.sendMidi(0xB0, 0, uint8_t(bank));
                host.sendMidi(0xB0, 32, 0);
                host.sendMidi(0xC0, uint8_t(program), 0);
                host.render(silence, out, block);
                host.dispatch(effIdle);
                Vst2TestHost::pumpMessages();
                found = host.getText(effGetProgramName) == programName;
            }
        if (!found) {
            std::fprintf(stderr, "vst2host: no program \"%s\" (are MIDI program changes enabled?)\n", programName.c_str());
            return 1;
        }
        std::printf("program:  %s\n", programName.c_str());
    }

    if (info) {
        AEffect* e = host.getEffect();
        std::printf("effect:   %s\n", host.getText(effGetEffectName).c_str());
        std::printf("vendor:   %s (version %d)\n", host.getText(effGetVendorString).c_str(),
                    int(host.dispatch(effGetVendorVersion)));
        std::printf("product:  %s\n", host.getText(effGetProductString).c_str());
        std::printf("id:       %s\n", idText(e->uniqueID).c_str());
        std::printf("inputs:   %d, outputs: %d, parameters: %d, programs: %d, delay: %d\n", e->numInputs,
                    e->numOutputs, e->numParams, e->numPrograms, e->initialDelay);
        for (int32_t p = 0; p < e->numInputs; ++p) {
            VstPinProperties pin{};
            host.dispatch(effGetInputProperties, p, 0, &pin);
            std::printf("  in %d:   %s\n", p, pin.label);
        }
        for (int32_t p = 0; p < e->numOutputs; ++p) {
            VstPinProperties pin{};
            host.dispatch(effGetOutputProperties, p, 0, &pin);
            std::printf("  out %d:  %s\n", p, pin.label);
        }
    }
    if (params)
        for (int32_t p = 0; p < host.numParams(); ++p)
            std::printf("%4d  %-28s %.6f  %s\n", p, host.getParameterName(p).c_str(), host.getParameter(p),
                        host.getParameterDisplay(p).c_str());

    if (bands)
        for (int32_t b = 0; b * 7 + 6 < host.numParams(); ++b) {
            if (host.getParameterDisplay(b * 7) != "Enabled") continue;
            std::printf("  band %2d: %-11s %10s %9s  Q %-6s %s\n", b + 1, host.getParameterDisplay(b * 7 + 4).c_str(),
                        host.getParameterDisplay(b * 7 + 1).c_str(), host.getParameterDisplay(b * 7 + 2).c_str(),
                        host.getParameterDisplay(b * 7 + 3).c_str(), host.getParameterDisplay(b * 7 + 5).c_str());
        }

    WavData in;
    in.sampleRate = uint32_t(rate);
    if (!inPath.empty()) {
        std::string error;
        if (!readWavFile(inPath, in, &error)) {
            std::fprintf(stderr, "vst2host: %s: %s\n", inPath.c_str(), error.c_str());
            return 1;
        }
        if (float(in.sampleRate) != rate) {
            host.stop();
            host.start(float(in.sampleRate), block);
            rate = float(in.sampleRate);
        }
    } else if (demo) {
        in.channels = testsignal::demoSignal(rate, 2);
    }
    if (!in.channels.empty()) {
        // Channels map to the inputs in order; a mono file feeds every main input.
        std::vector<std::vector<float>> inputs;
        const int32_t mains = host.numOutputs();
        for (int32_t c = 0; c < mains; ++c) inputs.push_back(in.channels[size_t(c) % in.channels.size()]);
        WavData out;
        out.sampleRate = in.sampleRate;
        host.render(inputs, out.channels, block);
        if (!outPath.empty() && !writeWavFile(outPath, out)) {
            std::fprintf(stderr, "vst2host: cannot write %s\n", outPath.c_str());
            return 1;
        }
        if (!outPath.empty())
            std::printf("wrote %s: %zu frames, %zu channels, %u Hz\n", outPath.c_str(), out.frames(),
                        out.channels.size(), out.sampleRate);
        if (!measure.empty()) std::printf("  %8s     %9s  %9s\n", "", "measured", "curve");
        for (double f : measure) {
            const double got = testsignal::transferDb(inputs[0], out.channels[0], f, rate);
            float gain = 0.0f;
            const VstIntPtr code = CCONST('V', 'l', 't', 'r');
            if (host.dispatch(effVendorSpecific, 1, code, &gain, float(f)) == 1 && gain > 0.0f)
                std::printf("  %8.0f Hz  %+6.2f dB  %+6.2f dB\n", f, got, 20.0 * std::log10(double(gain)));
            else
                std::printf("  %8.0f Hz  %+6.2f dB\n", f, got);
        }
    }

    if (benchSeconds > 0.0) {
        const size_t frames = size_t(benchSeconds * rate);
        std::vector<std::vector<float>> noise;
        for (int c = 0; c < host.numOutputs(); ++c)
            noise.push_back(testsignal::noiseBursts(rate, benchSeconds, benchSeconds, 0.25f, 99u + uint32_t(c)));
        std::vector<std::vector<float>> out(size_t(host.numOutputs()), std::vector<float>(size_t(block)));
        std::vector<float*> ip(size_t(std::max(host.numInputs(), 1))), op(size_t(std::max(host.numOutputs(), 1)));
        std::vector<float> silence(size_t(block), 0.0f);
        // Automated parameters move around where the options put them.
        std::vector<float> base;
        for (double index : automate) base.push_back(host.getParameter(int32_t(index)));
        LARGE_INTEGER f0, t0, t1;
        QueryPerformanceFrequency(&f0);
        // Warm-up, then the best of two timed runs.
        double best = 1e30;
        size_t timedBlocks = 0;
        for (int pass = 0; pass < 3; ++pass) {
            size_t blocks = 0;
            QueryPerformanceCounter(&t0);
            for (size_t done = 0; done + size_t(block) <= frames; done += size_t(block), ++blocks) {
                for (size_t k = 0; k < automate.size(); ++k) {
                    const double phase = double(blocks) * 0.01 + double(k) * 0.37;
                    host.setParameter(int32_t(automate[k]), float(base[k] + 0.02 * std::sin(phase)));
                }
                for (int c = 0; c < host.numInputs(); ++c)
                    ip[size_t(c)] = c < host.numOutputs() ? noise[size_t(c)].data() + done : silence.data();
                for (int c = 0; c < host.numOutputs(); ++c) op[size_t(c)] = out[size_t(c)].data();
                host.process(ip.data(), op.data(), block);
            }
            QueryPerformanceCounter(&t1);
            const double ns = double(t1.QuadPart - t0.QuadPart) * 1e9 / double(f0.QuadPart);
            if (pass > 0 && ns < best) best = ns;
            timedBlocks = blocks;
        }
        std::printf("bench: %.1f ns per frame (%zu blocks of %d at %.0f Hz)\n",
                    best / double(timedBlocks * size_t(block)), timedBlocks, block, double(rate));
    }
    if (!editorShot.empty()) {
        if (!host.openEditor()) {
            std::fprintf(stderr, "vst2host: the plug-in opens no editor\n");
            return 1;
        }
        // The window maps and paints before it is read back.
        for (int i = 0; i < 10; ++i) {
            host.idleEditor();
            pumpWindowMessages(30);
        }
        if (noiseMs > 0) feedNoise(host, rate, block, noiseMs);
        RgbImage image;
        if (!captureWindow(host.getEditorFrame()->getChild(), image) || !writePngFile(editorShot, image)) {
            std::fprintf(stderr, "vst2host: cannot write %s\n", editorShot.c_str());
            return 1;
        }
        if (!scriptPath.empty() && !runScript(host, scriptPath, rate, block, noiseMs > 0)) return 1;
        const ERect r = host.getEditorRect();
        std::printf("editor: %d x %d, %zu colours, wrote %s\n", r.right - r.left, r.bottom - r.top,
                    image.countColours(), editorShot.c_str());
        host.closeEditor();
    }
    host.close();
    return 0;
}
