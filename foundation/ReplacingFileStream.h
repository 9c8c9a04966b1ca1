// A read/write stream over a copy of a file that replaces the file only when it is
// closed after a successful write.
#pragma once
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

// The file's old bytes are loaded at open, so a caller may read and pass over parts
// it keeps (an update in place) or write everything afresh (a whole rewrite). At
// close the new content goes to a temporary file in the same folder, which then
// takes the place of the old one; the new file ends at the furthest point the
// stream reached, so a shorter rewrite leaves no stale bytes behind while bytes that
// were passed over keep their content. A stream that was never written to, failed,
// or could not be saved leaves the old file as it was.
class ReplacingFileStream : public std::iostream {
public:
    // UTF-8 path. A path that names a folder, an unreadable file or a folder where no
    // temporary file can be made gives a failed stream.
    explicit ReplacingFileStream(std::string_view path);
    ~ReplacingFileStream() override;

    // Saves the content (when anything was written) and ends the stream; true when
    // the file now holds what was written, or nothing had to change. Later writes fail.
    bool close();

private:
    class Buffer : public std::streambuf {
    public:
        std::vector<char> data;
        size_t position = 0;
        size_t extent = 0;  // furthest position reached by reading, writing or seeking
        bool written = false;
        bool open = true;

    protected:
        int_type underflow() override;
        int_type uflow() override;
        std::streamsize xsgetn(char* s, std::streamsize n) override;
        std::streamsize showmanyc() override;
        int_type pbackfail(int_type c) override;
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

    private:
        void reach(size_t p) { if (p > extent) extent = p; }
    };

    bool save();
    void discardTemporary();

    Buffer buffer;
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::filebuf temporaryFile;
    bool closed = false;
};

// A path in the system's UTF-8 form as a file-system path.
std::filesystem::path pathFromUtf8(std::string_view path);
