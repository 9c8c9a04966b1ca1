/*
 * Keeps the whole content of a file in memory and lets the stream read, write and seek there. The
 * constructor loads the old bytes and already opens the temporary file; from then on the target is
 * untouched until close(). That call either saves the bytes up to the buffer's extent and renames
 * the temporary file over the target, or removes the temporary file. The destructor calls close()
 * too, but a caller who needs to know whether saving worked must call it and test the result.
 */
#include "foundation/ReplacingFileStream.h"

#include "foundation/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>

std::filesystem::path pathFromUtf8(std::string_view path) {
    const std::string system = toSystemPath(std::string(path));
    // The bytes are copied into char8_t text because std::filesystem::path reads that as UTF-8 on
    // every platform, while plain char text is read in the platform's narrow encoding.
    std::u8string text(system.size(), u8'\0');
    std::memcpy(text.data(), system.data(), system.size());
    return std::filesystem::path(text);
}

namespace {

std::filesystem::path makeTemporaryName(const std::filesystem::path& target) {
    // The counter is shared by all streams of the process, so two opened within the same clock
    // tick still get different stamps.
    static std::atomic<uint32_t> counter{0};
    const auto ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint64_t stamp = ticks * 31 + counter.fetch_add(1) + uint64_t(attempt) * 7919;
        std::string suffix = ".~";
        suffix.append(std::to_string(stamp % 100000000));
        suffix.append(".tmp");
        std::filesystem::path candidate = target;
        // The suffix is added to the file name itself, so the temporary file lies beside its
        // target and the later rename stays within one folder. A stamp of 100000123 gives
        // "a.ini.~123.tmp" for "a.ini".
        candidate += suffix;
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
    // A hundred taken names in a row give an empty path, which the constructor treats as a failed
    // open.
    return {};
}

}  // namespace

ReplacingFileStream::ReplacingFileStream(std::string_view path) : std::iostream(nullptr), target(pathFromUtf8(path)) {
    // The iostream base is constructed before the buffer member, so it starts with no buffer; init
    // attaches the buffer once it exists and resets the stream state to good.
    init(&buffer);
    std::error_code ec;
    const auto status = std::filesystem::status(target, ec);
    if (std::filesystem::is_directory(status) || path.empty()) {
        setstate(std::ios::badbit);
        return;
    }
    // A missing target is no error: the buffer just starts empty and the file is created at close.
    if (std::filesystem::exists(status)) {
        std::ifstream in(target, std::ios::in | std::ios::binary);
        if (!in) {
            setstate(std::ios::badbit);
            return;
        }
        buffer.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            setstate(std::ios::badbit);
            return;
        }
    }
    temporary = makeTemporaryName(target);
    if (temporary.empty() || !temporaryFile.open(temporary, std::ios::out | std::ios::binary | std::ios::trunc)) {
        // The name is forgotten so that discardTemporary() cannot delete a file this stream did
        // not open.
        temporary.clear();
        setstate(std::ios::badbit);
    }
}

ReplacingFileStream::~ReplacingFileStream() { close(); }

bool ReplacingFileStream::close() {
    // Saving happens once; a repeated call, including the destructor's, only reports the stream
    // state.
    if (closed) return !fail();
    closed = true;
    buffer.open = false;
    // A failbit left by a read past the end also counts as failure here and drops everything
    // written, so a caller who goes on after such a read must clear the state first.
    if (fail() || !buffer.written) {
        const bool unchanged = !fail();
        discardTemporary();
        return unchanged;
    }
    if (!save()) {
        discardTemporary();
        setstate(std::ios::badbit);
        return false;
    }
    return true;
}

bool ReplacingFileStream::save() {
    // Rewriting 4 bytes of a 10-byte file leaves extent at 4, so 4 bytes are saved; seeking to the
    // end at some point raises it to 10 and keeps the rest. The extent can also lie beyond the
    // data after a seek with no write behind it, hence the minimum.
    const size_t length = std::min(buffer.extent, buffer.data.size());
    if (length > 0 &&
        temporaryFile.sputn(buffer.data.data(), std::streamsize(length)) != std::streamsize(length))
        return false;
    // Flushing and closing can still report a write error, so both must succeed before the rename
    // gives up the old file.
    if (temporaryFile.pubsync() != 0) return false;
    if (!temporaryFile.close()) return false;
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) return false;
    temporary.clear();
    return true;
}

void ReplacingFileStream::discardTemporary() {
    // Closed before removal, since Windows does not normally delete a file that is still open.
    if (temporaryFile.is_open()) temporaryFile.close();
    if (!temporary.empty()) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        temporary.clear();
    }
}

// ----- Buffer: one position shared by reading and writing, as in a file

ReplacingFileStream::Buffer::int_type ReplacingFileStream::Buffer::underflow() {
    // No get or put area is ever set, so every access arrives at these overrides and position
    // stays exact. Peeking must not move it; uflow() does that.
    if (position < data.size()) return traits_type::to_int_type(data[position]);
    return traits_type::eof();
}

ReplacingFileStream::Buffer::int_type ReplacingFileStream::Buffer::uflow() {
    if (position >= data.size()) return traits_type::eof();
    const char c = data[position++];
    reach(position);
    return traits_type::to_int_type(c);
}

std::streamsize ReplacingFileStream::Buffer::xsgetn(char* s, std::streamsize n) {
    if (n <= 0 || position >= data.size()) return 0;
    const size_t count = std::min(size_t(n), data.size() - position);
    std::memcpy(s, data.data() + position, count);
    position += count;
    reach(position);
    return std::streamsize(count);
}

std::streamsize ReplacingFileStream::Buffer::showmanyc() {
    return position < data.size() ? std::streamsize(data.size() - position) : -1;
}

ReplacingFileStream::Buffer::int_type ReplacingFileStream::Buffer::pbackfail(int_type c) {
    // A seek may have left the position beyond the data, where there is no previous character to
    // return. Putting back a different character is refused, so the data never changes here.
    if (position == 0 || position > data.size()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()) &&
        !traits_type::eq_int_type(c, traits_type::to_int_type(data[position - 1])))
        return traits_type::eof();
    --position;
    return traits_type::to_int_type(data[position]);
}

ReplacingFileStream::Buffer::int_type ReplacingFileStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize ReplacingFileStream::Buffer::xsputn(const char* s, std::streamsize n) {
    if (!open || n <= 0) return 0;
    const size_t count = size_t(n);
    try {
        // Writing beyond the end fills the gap with zeros: with 10 bytes of data and the position
        // at 12, writing 3 bytes grows the data to 15 and bytes 10 and 11 are zero. When memory
        // runs out nothing is written and the position stays.
        if (position + count > data.size()) data.resize(position + count, '\0');
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(data.data() + position, s, count);
    position += count;
    reach(position);
    written = true;
    return n;
}

ReplacingFileStream::Buffer::pos_type ReplacingFileStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                          std::ios_base::openmode) {
    off_type base = 0;
    if (dir == std::ios_base::cur) base = off_type(position);
    else if (dir == std::ios_base::end) base = off_type(data.size());
    // The open mode is ignored because reading and writing share one position. A target before the
    // start is refused without moving; one past the end is accepted, and the data grows only on a
    // write.
    const off_type to = base + off;
    if (to < 0) return pos_type(off_type(-1));
    position = size_t(to);
    reach(position);
    return pos_type(to);
}

ReplacingFileStream::Buffer::pos_type ReplacingFileStream::Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}
