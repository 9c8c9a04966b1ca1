// Binary reader over one of the plug-in library's data resources.
#pragma once
#include "foundation/BinaryDataReader.h"
#include <istream>
#include <memory>
#include <string_view>

class BinaryResourceReader : public BinaryDataReader {
public:
    // The resource is named by a file name (its extension dropped); throws EResource
    // when the plug-in library has no such resource.
    explicit BinaryResourceReader(std::string_view fileName);
    ~BinaryResourceReader() override;

private:
    explicit BinaryResourceReader(std::unique_ptr<std::istream> stream);

    std::unique_ptr<std::istream> owned;
};
