#pragma once

// Units of float parameters: the words a user may type after a number, the unit text shown after
// it, and the formatting and display mapping they give a parameter's value format when it is built.
// Units are stateless process-wide singletons; a parameter points to one and never owns it.
// Their tables are constant data, so the singletons are usable from any static initialiser.

#include <cstddef>
#include <string>
#include <string_view>

#include "dsp/Mapping.h"
#include "framework/PluginParameter.h"

namespace framework {

class FloatPluginParameterUnit {
public:
    // A typed number x followed by suffix means function (x * factor) in the parameter's shown units.
    struct SuffixEntry {
        std::string_view suffix;
        float factor;
        dsp::MappingFunction function;
    };

    // What a unit installs in the value format of a parameter built with it.
    struct Format {
        std::string numberFormat = "%.3f";
        std::string separator = " ";
        FloatPluginParameter::Formatter formatter = nullptr;
        FloatPluginParameter::Mapping displayForward = FloatPluginParameter::ValueFormat::identity;
        FloatPluginParameter::Mapping displayInverse = FloatPluginParameter::ValueFormat::identity;
    };

    // The first entry is the primary suffix; there is at least one.
    template <std::size_t N>
    constexpr explicit FloatPluginParameterUnit(const SuffixEntry (&table)[N]) : suffixes(table), count(N)
    {
    }
    FloatPluginParameterUnit(const FloatPluginParameterUnit&) = delete;
    FloatPluginParameterUnit& operator=(const FloatPluginParameterUnit&) = delete;
    virtual ~FloatPluginParameterUnit() = default;

    // Reads a text that does not begin with a number (starting at its first non-blank). [any]
    virtual bool parseText(const std::string& text, float& out) const;
    // Fills in formatter and mappings; called once while a parameter's value format is built.
    virtual void configure(Format& format) const;

    std::string getPrimarySuffix() const { return std::string(suffixes[0].suffix); }
    // The first entry whose suffix equals the typed one ignoring case, or null.
    const SuffixEntry* findSuffix(const std::string& typed) const;
    std::size_t getSuffixCount() const { return count; }
    const SuffixEntry& getSuffix(std::size_t position) const { return suffixes[position]; }

    static float identity(float x) { return x; }

private:
    const SuffixEntry* suffixes;
    std::size_t count;
};

// Frequencies in Hz: "Hz", "kHz", "k"; a note name gives its frequency.
class FreqParameterUnit : public FloatPluginParameterUnit {
public:
    constexpr FreqParameterUnit() : FloatPluginParameterUnit(table) {}
    bool parseText(const std::string& text, float& out) const override;
    void configure(Format& format) const override;

    static constexpr SuffixEntry table[] = {
        {"Hz", 1.0f, identity},
        {"kHz", 1000.0f, identity},
        {"k", 1000.0f, identity},
    };
};

class HzParameterUnit : public FreqParameterUnit {
public:
    constexpr HzParameterUnit() = default;
};

// A frequency stored as log2 Hz and shown in Hz; a note name gives log2 of its frequency.
class ExpFreqParameterUnit : public FreqParameterUnit {
public:
    constexpr ExpFreqParameterUnit() = default;
    bool parseText(const std::string& text, float& out) const override;
    void configure(Format& format) const override;
};

class MsParameterUnit : public FloatPluginParameterUnit {
public:
    constexpr MsParameterUnit() : FloatPluginParameterUnit(table) {}
    static constexpr SuffixEntry table[] = {
        {"ms", 1.0f, identity},
        {"sec", 1000.0f, identity},
        {"s", 1000.0f, identity},
    };
};

class SecParameterUnit : public FloatPluginParameterUnit {
public:
    constexpr SecParameterUnit() : FloatPluginParameterUnit(table) {}
    static constexpr SuffixEntry table[] = {
        {"sec", 1.0f, identity},
        {"s", 1.0f, identity},
        {"ms", 0.001f, identity},
    };
};

// Decibels; a gain factor typed as "2x" or "2*" is converted to dB.
class DBParameterUnitBase : public FloatPluginParameterUnit {
public:
    constexpr DBParameterUnitBase() : FloatPluginParameterUnit(table) {}
    static constexpr SuffixEntry table[] = {
        {"dB", 1.0f, identity},
        {"x", 1.0f, dsp::gainToDb},
        {"*", 1.0f, dsp::gainToDb},
    };
};

// Shows "+3.50", "0.00", "-INF".
class DBParameterUnit : public DBParameterUnitBase {
public:
    constexpr DBParameterUnit() = default;
    void configure(Format& format) const override;
};

// Shows "%.2f".
class DBRangeParameterUnit : public DBParameterUnitBase {
public:
    constexpr DBRangeParameterUnit() = default;
    void configure(Format& format) const override;
};

// Stored in octaves, shown in semitones.
class OctavesParameterUnit : public FloatPluginParameterUnit {
public:
    constexpr OctavesParameterUnit() : FloatPluginParameterUnit(table) {}
    void configure(Format& format) const override;
    static constexpr SuffixEntry table[] = {
        {"semitones", 1.0f, identity}, {"semitone", 1.0f, identity}, {"octaves", 12.0f, identity},
        {"octave", 12.0f, identity},   {"oct", 12.0f, identity},     {"notes", 1.0f, identity},
        {"note", 1.0f, identity},      {"cents", 0.01f, identity},   {"cent", 0.01f, identity},
    };
};

class PercentParameterUnit : public FloatPluginParameterUnit {
public:
    constexpr PercentParameterUnit() : FloatPluginParameterUnit(table) {}
    void configure(Format& format) const override;
    static constexpr SuffixEntry table[] = {{"%", 1.0f, identity}};
};

// Shows "4.00:1" (no separator).
class RatioParameterUnit : public FloatPluginParameterUnit {
public:
    constexpr RatioParameterUnit() : FloatPluginParameterUnit(table) {}
    void configure(Format& format) const override;
    static constexpr SuffixEntry table[] = {{":1", 1.0f, identity}};
};

class SlopeParameterUnit : public FloatPluginParameterUnit {
public:
    constexpr SlopeParameterUnit() : FloatPluginParameterUnit(table) {}
    void configure(Format& format) const override;
    static constexpr SuffixEntry table[] = {{"dB/oct", 1.0f, identity}};
};

// The process-wide instances (constant-initialised, in this order).
extern const HzParameterUnit hzParameterUnit;
extern const ExpFreqParameterUnit expFreqParameterUnit;
extern const MsParameterUnit msParameterUnit;
extern const SecParameterUnit secParameterUnit;
extern const DBParameterUnit dbParameterUnit;
extern const DBRangeParameterUnit dbRangeParameterUnit;
extern const OctavesParameterUnit octavesParameterUnit;
extern const PercentParameterUnit percentParameterUnit;
extern const RatioParameterUnit ratioParameterUnit;
extern const SlopeParameterUnit slopeParameterUnit;

} // namespace framework
