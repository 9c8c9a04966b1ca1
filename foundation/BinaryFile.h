// Binary readers and writers over files they own.
#pragma once
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/ReplacingFileStream.h"
#include <fstream>
#include <memory>
#include <string_view>

// A new stream for writing the file at the UTF-8 path, owned by the caller; never
// null. It can also be read and repositioned, so a caller may update parts of an
// existing file and pass over the rest. The file is replaced when the stream is
// closed or deleted after a successful write; see ReplacingFileStream. A file that
// cannot be opened shows as a failed stream.
std::unique_ptr<ReplacingFileStream> openFileForWriting(std::string_view path);

// Reads a file opened for binary reading (shared with other openers).
class BinaryFileReader : public BinaryDataReader {
public:
    explicit BinaryFileReader(std::string_view path);
    // Takes ownership of an open stream.
    explicit BinaryFileReader(std::unique_ptr<std::istream> stream);
    ~BinaryFileReader() override;

private:
    std::unique_ptr<std::istream> owned;
};

// Writes a file through openFileForWriting; deleting the writer closes the file.
class BinaryFileWriter : public BinaryDataWriter {
public:
    explicit BinaryFileWriter(std::string_view path);
    // Takes ownership of a stream from openFileForWriting.
    explicit BinaryFileWriter(std::unique_ptr<ReplacingFileStream> stream);
    ~BinaryFileWriter() override;

    // Saves the file now; true when it holds what was written.
    bool close();
    // The stream, which can also be read (for updating a file in place).
    ReplacingFileStream* getFileStream() const { return owned.get(); }

private:
    std::unique_ptr<ReplacingFileStream> owned;
};
