#pragma once

#include "hosts/vst2/sdk/AEffectX.h"

class AudioEffect;

// The editor of a VST 2.4 effect. The host asks for its rectangle, hands a
// parent window to open, calls idle now and then and finally close. The effect
// owns its editor (AudioEffect::setEditor) and deletes it with itself.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    // rect is never null; the editor stores the address of its own rectangle.
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // ptr is the host's parent window, never null.
    virtual bool open(void* ptr)
    {
        systemWindow = ptr;
        return true;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& keyCode)
    {
        (void)keyCode;
        return false;
    }
    virtual bool onKeyUp(VstKeyCode& keyCode)
    {
        (void)keyCode;
        return false;
    }
    virtual bool onWheel(float distance)
    {
        (void)distance;
        return false;
    }
    virtual bool setKnobMode(VstInt32 val)
    {
        (void)val;
        return false;
    }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
