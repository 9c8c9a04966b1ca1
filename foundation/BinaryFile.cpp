/*
 * Ties the binary reader and writer to streams they own: the path constructors open a stream and
 * delegate to the constructors that take ownership.
 */
#include "foundation/BinaryFile.h"
#include "foundation/FileStream.h"

std::unique_ptr<ReplacingFileStream> openFileForWriting(std::string_view path) {
    return std::make_unique<ReplacingFileStream>(path);
}

BinaryFileReader::BinaryFileReader(std::string_view path)
    : BinaryFileReader(std::unique_ptr<std::istream>(openFileStream(path, std::ios::in | std::ios::binary))) {}

// The base is initialised before the member, so it gets the raw pointer before the move empties
// the parameter.
BinaryFileReader::BinaryFileReader(std::unique_ptr<std::istream> stream)
    : BinaryDataReader(stream.get()), owned(std::move(stream)) {}

BinaryFileReader::~BinaryFileReader() = default;

BinaryFileWriter::BinaryFileWriter(std::string_view path) : BinaryFileWriter(openFileForWriting(path)) {}

BinaryFileWriter::BinaryFileWriter(std::unique_ptr<ReplacingFileStream> stream)
    : BinaryDataWriter(stream.get()), owned(std::move(stream)) {}

BinaryFileWriter::~BinaryFileWriter() = default;

// False also when the writer was built on a null stream.
bool BinaryFileWriter::close() { return owned && owned->close(); }
