// The analyser display with a gain axis: gain grid lines, a gain scale at the right and a level
// scale for the curves, a gain range chosen by a parameter and animated when it changes, and an
// automatic widening of the range while a gain is dragged beyond it.
#pragma once
#include "window/displays/AnalyserDisplay.h"

#include <memory>
#include <string>
#include <vector>

namespace framework { class AbstractPluginParameter; }

namespace window {

class FrequencyGainDisplay : public FrequencySpectrumDisplay {
public:
    explicit FrequencyGainDisplay(GenericPluginInterface& window);
    ~FrequencyGainDisplay() override;

    // autoAdjustRange may widen and narrow the range.
    Property<bool> autoRangeEnabled{nullptr, true};
    // The level scale is drawn only while a plotter is enabled.
    Property<bool> levelScaleOnlyWithSpectra{nullptr, true};
    // Pixels kept free below the gain area.
    Property<int> gainBottomInset{this, 0};
    Property<gui::Color> gainLabelColor{this, gui::Color(0, 0, 0, 255)};
    // The gain area spans +gainRange to -gainRange dB; shownRange follows it animated.
    Property<float> gainRange{this, 30.0f};
    // 0: level scale at the left edge, 56 px wide; otherwise at the right edge, 30 px wide.
    Property<int> levelScaleSide{this, 0};
    // Step in dB of the level grid and labels; 0 puts level labels at the gain lines.
    Property<int> levelGridStep{this, 0};

    // The parameter that selects the range and the range in dB of each of its values (not
    // owned); values outside the table read its nearest entry. Call applyRangeParameter after.
    framework::AbstractPluginParameter* rangeParameter = nullptr;
    const float* rangeTable = nullptr;
    int rangeTableSize = 0;
    void setRangeParameter(framework::AbstractPluginParameter* parameter, const float* table, int tableSize);

    // The range drawn now.
    float getShownRange() const { return shownRange; }
    // shownRange at the last left-button press; gain drags map with it.
    float getRangeAtPress() const { return rangeAtPress; }
    bool isAdjusting() const { return adjusting; }
    const std::vector<float>& getRangeStack() const { return rangeStack; }

    // The gain axis: half height of the gain area, y of a gain in dB, and back.
    int gainHalfHeight() const;
    float gainToY(float gain) const;
    float yToGain(float y) const;

    void drawGainGrid(gui::Canvas& canvas);
    void drawGainScale(gui::Canvas& canvas);

    // The range of the parameter's value at once, without animation.
    void applyRangeParameter();
    // A parameter notice (index, or -1 for all): a new range is animated.
    virtual void onParameterChanged(int32_t index);
    // Widens the range once when gain passes it, narrows back when it returns below the last.
    void autoAdjustRange(float gain);
    // Steps the range parameter by direction (+1 or -1).
    void stepRange(int direction);

    void propertyChanged(const void* property) override;
    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
    void onMouseUp(int button, gui::Point point, std::uint32_t mods) override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;

    gui::Bitmap& getGainScaleBitmap() { return *gainScaleBitmap; }
    gui::Bitmap& getLevelScaleBitmap() { return *levelScaleBitmap; }

protected:
    // The table entry for the parameter's value rounded half away from zero.
    float rangeForParameterValue() const;
    void renderScales();
    void drawLabel(gui::Bitmap& bitmap, int y, int side, int value, const std::string& text);

    std::unique_ptr<gui::Bitmap> gainScaleBitmap;
    float renderedRange = 0;
    Property<float> shownRange{this, 30.0f};
    std::vector<float> rangeStack;
    bool adjusting = false;
    std::unique_ptr<gui::Bitmap> levelScaleBitmap;
    float rangeAtPress = 30.0f;
};

} // namespace window
