/*
 * Opens a resource as a stream, lets the base reader work on it and owns it for the reader's
 * lifetime.
 */
#include "foundation/windows/BinaryResourceReader.h"
#include "foundation/windows/Resources.h"

BinaryResourceReader::BinaryResourceReader(std::string_view fileName)
    : BinaryResourceReader(openResourceStream(fileName)) {}

// The base is initialized before the member, so stream.get() runs before the pointer is moved
// away.
BinaryResourceReader::BinaryResourceReader(std::unique_ptr<std::istream> stream)
    : BinaryDataReader(stream.get()), owned(std::move(stream)) {}

BinaryResourceReader::~BinaryResourceReader() = default;
