// The library's module entry points as Windows VST 3 hosts call them around the factory.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/vst2/sdk/AEffectX.h"
#include "testhost/windows/Vst3Module.h"
#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;

namespace {

// Keeps the trailing separator, so callers append a relative path directly: C:\t\a.exe gives
// C:\t\.
std::wstring folderOfProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The smallest host the VST 2 entry can meet: it answers the version query with 2400 and any other
// opcode with 0.
VstIntPtr VSTCALLBACK versionOnly(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

TEST(Vst3Module, InitAndExitAnswerTrueAndLeaveTheFactoryAndPluginsWorking)
{
    // The library is loaded by hand instead of through acquireFactory, so the test decides when
    // the init and exit entries run.
    HMODULE module = LoadLibraryW((folderOfProgram() + L"Orvella.vst3\\Contents\\x86_64-win\\Orvella.vst3").c_str());
    ASSERT_NE(module, nullptr);
    using ModuleProc = bool (*)();
    using FactoryProc = IPluginFactory*(PLUGIN_API*)();
    const auto initDll = reinterpret_cast<ModuleProc>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    const auto exitDll = reinterpret_cast<ModuleProc>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll")));
    const auto getFactory =
        reinterpret_cast<FactoryProc>(reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    ASSERT_NE(initDll, nullptr);
    ASSERT_NE(exitDll, nullptr);
    ASSERT_NE(getFactory, nullptr);

    // Scanned once (init, factory, exit), then loaded for use: the objects made in between keep
    // working after exit, and so does the VST 2.4 face of the same library.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(initDll());
        vst3host::Session session(getFactory());
        ASSERT_TRUE(session.create());
        ASSERT_TRUE(session.connect(vst3host::Session::Link::Direct));
        // Exit is called while the session is alive; start and process below must work all the
        // same.
        EXPECT_TRUE(exitDll());
        ASSERT_TRUE(session.start(44100.0, 256));
        std::vector<float> l = sine(256, 1000.0, 44100.0, 0.5f), r = l;
        EXPECT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, 256), kResultOk);
        EXPECT_GT(std::fabs(l[200]), 0.0f);
        // The false makes the pointer adopt the reference that getFactory returned; adding another
        // would leave one unreleased.
        IPtr<IPluginFactory> again(getFactory(), false);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->countClasses(), 2);
    }
    using Vst2Main = AEffect* (*)(audioMasterCallback);
    const auto vst2 = reinterpret_cast<Vst2Main>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    ASSERT_NE(vst2, nullptr);
    // By now exit has run twice, and the VST 2 entry must still build an effect.
    AEffect* effect = vst2(&versionOnly);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->numParams, 190);
    // The effect is closed before FreeLibrary because its code lives in the module; the sessions
    // ended with their rounds for the same reason.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    FreeLibrary(module);
}
