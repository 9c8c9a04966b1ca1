// The EQ display of the equaliser window: the frequency-gain display on which the 24 bands are
// created, selected, dragged, shaped and deleted with the mouse. Each band is a Curve (its cached
// parameter values, response and handle); the sums of the bands per channel are ResultCurves; the
// hovered band's values show in an EQParameterValueDisplay with a solo button.
// The controller never writes a band value as an edit: drags, wheel steps and menu choices go to
// the host as gestures through the window; creating, deleting and splitting set the model's
// parameters inside one update batch. [ui], or the render thread under the GUI lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp/AlignedArray.h"
#include "editor/GainQInteraction.h"
#include "equaliser/EQParameterSet.h"
#include "foundation/IntervalTimer.h"
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "foundation/UpdatedObject.h"
#include "gui/Button.h"
#include "gui/Color.h"
#include "gui/Curve.h"
#include "gui/MultiLabel.h"
#include "gui/ValueDragMapper.h"
#include "window/ParameterValueDisplay.h"
#include "window/displays/FrequencyGainDisplay.h"

namespace framework { class AbstractPluginParameter; }
namespace equaliser { class EQParameterSet; }
namespace window { class GenericPluginInterface; }
namespace equaliser { class OrvellaPlugin; }

namespace gui {
class Bitmap;
class Canvas;
class MenuItem;
class PopupMenu;
class Timer;
}

namespace editor {

class EQController : public window::FrequencyGainDisplay, public window::ParameterValueDisplay::Listener {
public:
    static constexpr int kBandCount = 24;
    // Indices of a band's parameters in Curve::parameters and Curve::values.
    enum BandValue : int { Frequency = 0, Gain = 1, Q = 2, Shape = 3, Slope = 4, Placement = 5, State = 6 };
    // Where a new band comes from.
    enum Origin : int { FromMouse = 0, FromSumCurve = 1, FromPiano = 2 };
    // dragState values.
    enum DragState : int {
        Idle = 0,
        PressedOnBand = 1,
        PressedOnEmpty = 2,
        RubberBand = 3,
        ShiftPressUnselected = 4,
        CtrlPressUnselected = 5,
        CtrlPressSelected = 6,
        ShiftPressSelected = 7,
        DraggingBands = 8,
        AltPress = 9,
    };

    class EQParameterValueDisplay;

    // One band as the display sees it.
    class Curve : public PropertyOwner {
    public:
        explicit Curve(EQController& controller);
        virtual ~Curve();
        Curve(const Curve&) = delete;
        Curve& operator=(const Curve&) = delete;

        void propertyChanged(const void* property) override;

        Property<gui::Color> color{this, gui::Color(192, 192, 192, 255)};
        Property<bool> focused{this, false};
        Property<bool> hovered{this, false};
        Property<bool> selected{this, false};

        // Links parameter i (BandValue order); loads every value once all seven are present.
        void setParameter(int i, framework::AbstractPluginParameter* parameter);
        // The seven parameters of a band set.
        void linkBand(equaliser::EQParameterSet& set);
        void setValue(int i, float v);
        void reloadValues();
        void onParameterChanged(int32_t index);

        void updateLayout();
        void updateResponse();
        void computeResponse();
        void invalidate();

        void drag(int phase, gui::Point point, std::uint32_t mods);
        void wheel(int phase, std::uint32_t mods, float amount);
        void applyGainQInteraction(int changed);
        void initAt(gui::Point point, int origin, std::optional<equaliser::StereoPlacement> placement);
        void release();
        bool containsPoint(gui::Point point);
        float getDragGain() const;

        void drawCurve(gui::Canvas& canvas);
        void drawInRect(gui::Canvas& canvas, const gui::Rect& rect, gui::Color line, gui::Color fill);
        void drawHandle(gui::Canvas& canvas);
        void refreshHandleBitmaps();

        void fillValueDisplay(EQParameterValueDisplay& display);
        std::string formatParameter(int i) const;
        void placeValueDisplay(EQParameterValueDisplay& display);
        void showValuesIfHovered();

        // The shape kind of the Shape item (the item index is not the kind: Bell is item 0).
        int shapeKind() const;
        bool hasGain() const;
        bool isCutShape() const;
        bool isInUse() const { return values[State] != float(equaliser::ItemEnableState::Unused); }
        bool isEnabled() const { return values[State] == float(equaliser::ItemEnableState::Enabled); }
        int slopeItem() const;
        equaliser::StereoPlacement placement() const;
        // The handle rectangle (the size of the tinted handle bitmap), local to the display.
        gui::Rect handleRect() const;
        // Filter Q of the cached Q value.
        float filterQ() const;

        bool responseValid = false;
        bool allParametersSet = false;
        bool handleBitmapsValid = false;
        EQController& controller;
        gui::Graph curveGraph;
        int hoverAlpha = 128;
        std::vector<float> curveRows;
        gui::Graph responseGraph;
        bool shiftAtAnchor = false;
        float dragRatio = 1.0f;
        gui::ValueDragMapper wheelMapper;
        int pressX = 0;
        int refY = 0;
        float refHandleX = 0.0f;
        float refGain = 0.0f;
        float refQ = 0.0f;
        int dragMode = 0;
        int appearAlpha = 0;
        int gainY = 0;
        std::vector<float> responseDb;
        int index = -1;
        bool layoutStable = true;
        bool layoutValid = false;
        framework::AbstractPluginParameter* parameters[7] = {};
        float values[7] = {};
        std::unique_ptr<gui::Bitmap> peakBitmap, selectBitmap;
        int handleX = 0, handleY = 0;
        int handleAlpha = 0;

    private:
        gui::Graph::Table curveTable, responseTable;
        // The decibel kernel reads and writes whole aligned groups of four.
        dsp::AlignedArray<float> dbScratch;
        void refreshTables();
        // The Q on the gain scale (cut shapes drag their Q vertically) and back.
        float qAsGain(float q) const;
        float gainAsQ(float g) const;
        void sendEdits(int phase);
    };

    // The sum of the bands of one channel group: 0 Left (Mid), 1 Right (Side), 2 Stereo.
    class ResultCurve : public PropertyOwner {
    public:
        ResultCurve(EQController& controller, int channel);
        virtual ~ResultCurve();
        ResultCurve(const ResultCurve&) = delete;
        ResultCurve& operator=(const ResultCurve&) = delete;

        void propertyChanged(const void* property) override;

        Property<gui::Color> color{this, gui::Color(255, 255, 255, 255)};
        Property<int> hoverX{this, 0};
        Property<bool> hovered{this, false};
        Property<gui::Color> fillColor{this, gui::Color(0, 0, 0, 0)};

        void computeSum();
        void draw(gui::Canvas& canvas);
        void drawHoverMarker(gui::Canvas& canvas);
        int visibility() const;
        // The row of the curve at column x (the table is computed when stale).
        float valueAt(int x);
        int pointCount() const { return int(rows.size()) - 4; }

        EQController& controller;
        gui::Graph graph;
        std::vector<float> rows;
        bool valid = false;
        bool stable = true;
        std::unique_ptr<gui::Bitmap> markerBitmap;
        bool markerValid = false;
        int alpha = 255;
        int channel;
        int shownTarget = 255;

    private:
        gui::Graph::Table table;
    };

    // The readout of the hovered band: frequency, note (with the piano roll), gain, Q.
    class EQParameterValueDisplay : public window::ParameterValueDisplay {
    public:
        class SoloButton : public gui::Button {
        public:
            SoloButton(gui::UserInterface& ui, EQParameterValueDisplay& display, gui::Button::Style* style);
            void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;

        private:
            EQParameterValueDisplay& display;
        };

        EQParameterValueDisplay(window::GenericPluginInterface& window, EQController& controller);
        ~EQParameterValueDisplay() override;

        void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
        void onMouseEnter() override;
        void onMouseExit() override;
        void onMouseDrag(gui::Point point, std::uint32_t mods) override;
        void onMouseUp(int button, gui::Point point, std::uint32_t mods) override;
        void onResized() override;
        void addSoloButton(gui::Button::Style* style);

        bool showNoteLine = false;
        gui::Label* ctrlLabel = nullptr;
        EQController& controller;
        bool dragArmed = false;
        gui::Point pressPoint;
        SoloButton* soloButton = nullptr;
        int soloInset = 0;
        // Number of parameter lines shown (frequency, note, gain, Q).
        int lineCount = 0;
    };

    explicit EQController(window::GenericPluginInterface& window);
    ~EQController() override;

    // Observable settings.
    Property<bool> bypassed{this, false};
    Property<int> channelMode{this, 0};
    Property<int> matchMode{this, 0};
    Property<int> selectedBand{this, -1};
    Property<bool> analyzerFrozen{this, false};
    LimitedProperty<float> gainScale{this, 1.0f, 0.0f, 2.0f};
    bool gainQInteraction = false;
    bool showNoteNames = false;
    gui::Color rubberBandColor{255, 255, 255, 128};
    bool spectrumGrabEnabled = true;
    gui::Rect valueDisplayMargins{12, 12, 12, 12};

    // Fired with the controller as argument.
    NotifyEvent grabModeChanged;
    NotifyEvent selectionChanged;
    NotifyEvent selectionCentreChanged;

    // Set-up by the panel builder.
    void addCurve(Curve* curve);
    // The 24 curves linked to the model's bands, coloured by colorOf (band index), and the solo
    // parameter; the panel builder's usual set-up in one call.
    void linkModel(equaliser::OrvellaPlugin& model);
    void setImages();
    void setImages(gui::Bitmap* curvePeak, gui::Bitmap* curveSelect, gui::Bitmap* const labels[4],
                   gui::Bitmap* soloBorder);
    framework::AbstractPluginParameter* soloParameter = nullptr;

    // gui::Control
    void getContentRect(gui::Rect& out) const override;
    void onMouseDown(int button, gui::Point point, std::uint32_t mods) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onMouseDrag(gui::Point point, std::uint32_t mods) override;
    void onMouseUp(int button, gui::Point point, std::uint32_t mods) override;
    bool onMouseWheel(int phase, gui::Point point, std::uint32_t mods, gui::WheelVector speed,
                      gui::WheelVector distance) override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    void propertyChanged(const void* property) override;
    void componentDeleted(gui::Component* component) override;

    // ParameterValueDisplay::Listener
    bool isItemEditable(window::ParameterValueDisplay& display, int item) override;
    bool parseValueText(window::ParameterValueDisplay& display, int item, const std::string& text, float& value) override;
    void setValue(window::ParameterValueDisplay& display, int item, float value) override;
    void placeValueDisplay(window::ParameterValueDisplay& display) override;

    // Operations of the product window.
    // Without a placement, a new band takes that of the band clicked before (in stereo), else the default.
    int createBandAt(gui::Point point, int origin, std::optional<equaliser::StereoPlacement> placement);
    void selectAdjacentBand(bool forward);
    bool deleteSelectedBands();
    bool splitSelectedBands();
    void beginControlsHover();
    void endControlsHover();
    void onParameterChanged(int32_t index) override;
    void getSortedBands(std::vector<int>& out) const;

    // Internal operations, public for the band curves and the tests.
    int hitTestHandles(gui::Point point, int radius);
    int findFreeBand() const;
    void selectOnlyFocused();
    void focusLargestGainBand(int exclude);
    void selectRange(int band);
    int countSelectedBands() const;
    // Bands in use: all, or those of one placement.
    int countBandsInUse(std::optional<equaliser::StereoPlacement> placement = std::nullopt) const;
    float maxSelectedDragGain() const;
    int hitTestSumCurves(gui::Point point);
    void setHoveredBand(int band);
    void showBandValues(int band);
    void setSelectedBandsParameter(int parameter, float value);
    void beginBandDrag(std::uint32_t mods);
    float fitQToNeighbours(int x, equaliser::StereoPlacement placement) const;
    bool isStereo() const;
    // The window's MIDI-learn mode: the display then only lets a band be focused.
    bool isMidiLearnOpen() const;

    // Spectrum grab, solo, fades.
    void setGrabMode(int mode);
    bool isNearSpectrum(gui::Point point, int distance);
    bool isOnGrabbedSpectrum(gui::Point point);
    int spectrumYAt(int plotter, int x);
    void beginSoloDrag(int band, gui::Point point);
    void endSoloDrag();
    void onMatchModeChanged();
    void updatePlotterSmoothing();
    void updateFreezeFlags();
    void setHandleAlpha(int target, int duration);
    void updateIdleAlpha();
    void updateSelectionCentre();
    void buildFrequencyTable();
    void invalidateAllCurves();
    void invalidateSumCurves();
    void drawCurveWithFill(gui::Canvas& canvas, const gui::Graph& graph, gui::Color line, gui::Color fill,
                           float width);
    void computeMatchCurve();
    void drawMatchCurve(gui::Canvas& canvas, int alpha);

    // Geometry of the display: the axes as they map now.
    GainAxis gainAxis() const;
    FrequencyAxis frequencyAxis() const;
    float xOfLog2(float f) const { return frequencyAxis().x(f); }
    float log2AtX(float x) const { return frequencyAxis().log2FrequencyAt(x); }
    // The plot area: the content width and the rows down to the frequency label strip.
    gui::Rect plotRect() const;
    bool isRangeAnimating() const;

    window::GenericPluginInterface& getWindow() const { return window; }
    Curve& curve(int band) { return *curves[size_t(band)]; }
    const Curve& curve(int band) const { return *curves[size_t(band)]; }
    int curveCount() const { return int(curves.size()); }
    ResultCurve& sumCurve(int k) { return *sumCurves[size_t(k)]; }
    EQParameterValueDisplay& getValueDisplay() { return *valueDisplay; }
    const std::vector<float>& getFrequencyTable() const { return frequencyTable; }

    // State, public for the band curves and the tests.
    int dragBand = -1;
    std::unique_ptr<gui::Bitmap> grabMarkerBitmap;
    std::vector<std::unique_ptr<Curve>> curves;
    struct MatchCurve {
        gui::Color lineColor{255, 255, 255, 255};
        gui::Color fillColor{0, 0, 0, 0};
        gui::Graph graph;
        gui::Graph::Table table;
        std::vector<float> rows;
        std::vector<float> difference;
    } matchCurve;
    bool valueDisplayShown = false;
    int controlsHoverCount = 0;
    int bandBeforeClick = -1;
    int maxDragX = 0, maxDragY = 0;
    std::unique_ptr<gui::PopupMenu> contextMenu;
    bool ctrlAtPress = false;
    std::unique_ptr<IntervalTimer> pressTimer;
    gui::Point pressPoint;
    int dragState = Idle;
    int touchParameter = State;
    int wheelBand = -1;
    EQParameterValueDisplay* valueDisplay = nullptr;
    gui::Bitmap* images[6] = {};
    std::vector<float> frequencyTable;
    int idleAlpha = 255;
    std::vector<std::unique_ptr<ResultCurve>> sumCurves;
    int hoveredBand = -1;
    gui::Rect rubberBand;
    std::vector<bool> selectionAtPress;
    int selectionCentre = 0;
    gui::Timer* clickTimer = nullptr;
    int anchorBand = -1;
    int enterCount = 0;
    bool soloDragActive = false;
    int soloBand = -1;
    std::unique_ptr<gui::Bitmap> soloBorderBitmap;
    gui::Bitmap* soloBorderImage = nullptr;
    int soloAlpha = 0;
    int grabX = -1;
    int grabAlpha = 0;
    int grabPlotter = 0;
    int grabMode = 0;
    gui::Timer* grabTimer = nullptr;
    gui::Color plotterColors[2][2];
    gui::Point restPoint;
    gui::Timer* fadeTimer = nullptr;
    gui::Timer* highlightTimer = nullptr;
    int shownBand = -1;
    int matchAlpha = 0;
    bool coloursCaptured = false;
    // The model's band sets, once linked.
    equaliser::OrvellaPlugin* model = nullptr;

private:
    void prepareContextMenu();
    void onMenuItem(NotifyEvent::Argument item);
    void onClickTimer(NotifyEvent::Argument);
    void onGrabTimer(NotifyEvent::Argument);
    void onFadeTimer(NotifyEvent::Argument);
    void onHighlightTimer(NotifyEvent::Argument);
    void clearHoveredBand();
    void stepTouchedParameter();
    void beginTouch(int band, uint32_t mods);
    gui::Animator* animator() const;
    void fillSubMenu(gui::MenuItem& menu, int parameter);
    void deliverSelectionChange();

    void onSelectionUpdate(NotifyEvent::Argument);
    void onCentreUpdate(NotifyEvent::Argument);

    window::GenericPluginInterface& window;
    // The connections reach the public events through these, so that a notice can be held back
    // (a click on empty space) or dropped (a selection change supersedes a centre change).
    NotifyEvent selectionUpdate;
    NotifyEvent centreUpdate;
    UpdatedObject::Connection selectionConnection;
    UpdatedObject::Connection centreConnection;
    bool holdSelectionNotice = false;
    bool heldSelectionNotice = false;
    bool dropCentreNotice = false;
    std::vector<gui::MenuItem*> menuItems;
    gui::Bitmap* labelImages[4] = {};
    gui::Bitmap* peakImage = nullptr;
    gui::Bitmap* selectImage = nullptr;
};

} // namespace editor
