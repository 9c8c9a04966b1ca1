// One routine reads or writes typed settings: each call takes the item's name, the current
// value and the default, and returns the value the caller keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SettingSerializer {
public:
    virtual ~SettingSerializer() = default;

    virtual bool isWriting() = 0;
    // A writer stores the bytes; a reader fills them (empty when absent).
    virtual void serializeBinary(const std::string& name, std::vector<std::uint8_t>& data) = 0;
    // Stored through serializeInt as 1 or 0; any non-zero number reads as true.
    virtual bool serializeBool(const std::string& name, bool value, bool defaultValue);
    // Stored through serializeString as the shortest decimal text that reads back exactly,
    // independent of the C locale. A text that does not parse whole gives the default;
    // an empty text gives 0.
    virtual double serializeDouble(const std::string& name, double value, double defaultValue);
    // Stored through serializeString as decimal text; text that does not start with a number in
    // range gives the default.
    virtual std::int32_t serializeInt(const std::string& name, std::int32_t value, std::int32_t defaultValue);
    virtual std::string serializeString(const std::string& name, const std::string& value,
                                        const std::string& defaultValue) = 0;

    // serializeString with the value as its own default: a reader keeps the value when the item
    // is absent.
    std::string syncString(const std::string& name, const std::string& value);
};

// Locale-independent number texts of the base encodings.
std::string formatSettingDouble(double value);
// False when the text is not a whole number text; the empty text parses as 0.
bool parseSettingDouble(const std::string& text, double& value);
