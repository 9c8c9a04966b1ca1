/*
 * Writes and reads back small files in a scratch folder to pin down what the file stream promises:
 * an existing file either takes its new content whole or keeps its old bytes, and nothing extra
 * stays beside it. The fixture's raw helpers bypass the classes under test, so matching mistakes
 * in writer and reader can't cancel out. Tests inspect the result on disk only after the stream is
 * closed or destroyed.
 */
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/BinaryFile.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class BinaryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and part of the fixture's address help keep tests running at the same time
        // apart. A folder left under the same name by an aborted run is cleared first.
        folder = std::filesystem::temp_directory_path() /
                 (std::string("orvella_binary_") + info->name() + "_" + std::to_string(uintptr_t(this) % 100000));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The error_code overload reports a failed removal instead of throwing out of the cleanup.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string pathOf(const std::string& name) const {
        const auto text = (folder / pathFromUtf8(name)).u8string();
        return std::string(text.begin(), text.end());
    }
    std::filesystem::path fsPath(const std::string& name) const { return pathFromUtf8(pathOf(name)); }

    void writeRaw(const std::string& name, const std::string& content) const {
        std::ofstream out(fsPath(name), std::ios::binary | std::ios::trunc);
        out.write(content.data(), std::streamsize(content.size()));
    }
    std::string readRaw(const std::string& name) const {
        std::ifstream in(fsPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            const auto text = e.path().filename().u8string();
            names.emplace_back(text.begin(), text.end());
        }
        // directory_iterator promises no order, so sorting is what allows comparison with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string pattern(size_t n, char seed) {
        std::string s(n, '\0');
        // Steps of 7 pass through all 256 byte values before repeating, so shifted or stale data
        // shows up. Seed 'a' (97) gives 97, 104, 111.
        for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 7);
        return s;
    }

    std::filesystem::path folder;
};

TEST_F(BinaryFiles, WriterCreatesAMissingFileAndReaderReadsItBack) {
    const std::string name = "Pr\xC3\xA8set \xC3\xBC.vtp";  // non-ASCII name, given in UTF-8
    {
        BinaryFileWriter writer(pathOf(name));
        writer.writeHeader("Kw7m", 2);
        writer.writeInt32(3);
        writer.writeFloat(0.5f);
        writer.writeString("Air");
        EXPECT_TRUE(writer.good());
    }
    EXPECT_EQ(entries(), std::vector<std::string>{name});
    BinaryFileReader reader(pathOf(name));
    EXPECT_EQ(reader.readHeader(), "Kw7m");
    EXPECT_EQ(reader.getVersion(), 2u);
    EXPECT_EQ(reader.readInt32(), 3);
    EXPECT_EQ(reader.readFloat(), 0.5f);
    EXPECT_EQ(reader.readString(), "Air");
    EXPECT_TRUE(reader.good());
    // The string was the last item, so this read runs past the end and must turn the reader to
    // failed.
    reader.readInt32();
    EXPECT_TRUE(reader.failed());
}

TEST_F(BinaryFiles, ReaderOfMissingFileIsFailed) {
    BinaryFileReader reader(pathOf("none.vtp"));
    EXPECT_EQ(reader.readHeader(), "");
    EXPECT_TRUE(reader.failed());
}

TEST_F(BinaryFiles, WholeRewriteOfALongerFileLeavesNoStaleBytes) {
    // Bytes 100 to 767 of the old content would survive if the shorter content were merely written
    // over it.
    writeRaw("a.vtp", pattern(768, 'a'));
    const std::string fresh = pattern(100, 'Z');
    {
        auto stream = openFileForWriting(pathOf("a.vtp"));
        BinaryDataWriter writer(stream.get());
        writer.writeBytes(fresh.data(), fresh.size());
        EXPECT_TRUE(stream->close());
    }
    EXPECT_EQ(readRaw("a.vtp"), fresh);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.vtp"}) << "no temporary file left";
}

TEST_F(BinaryFiles, UpdateInPlaceKeepsThePassedOverBytes) {
    // header, count, 189 values: 768 bytes, the product's preset size
    std::ostringstream image(std::ios::binary);
    {
        BinaryDataWriter w(&image);
        // The header takes 8 bytes and the count 4; with 189 * 4 = 756 bytes of values that makes
        // 768.
        w.writeHeader("Kw7m", 2);
        w.writeInt32(189);
        for (int i = 0; i < 189; ++i) w.writeFloat(float(i));
    }
    writeRaw("p.vtp", image.str());
    ASSERT_EQ(readRaw("p.vtp").size(), 768u);
    {
        auto stream = openFileForWriting(pathOf("p.vtp"));
        BinaryDataReader reader(stream.get());
        ASSERT_EQ(reader.readHeader(), "Kw7m");
        stream->seekp(0);
        BinaryDataWriter writer(stream.get());
        writer.writeHeader("Kw7m", 2);
        writer.writeInt32(189);
        // Reader and writer must share one position, or a value passed over by reading would leave
        // the writer behind. Values 0 to 4 are passed by alternate reads and seeks, so the write
        // for i == 5 lands at offset 12 + 5 * 4 = 32, and the skipped values must come through
        // from the old file.
        for (int i = 0; i < 189; ++i) {
            if (i == 5) writer.writeFloat(-1.0f);
            else if (i % 2) stream->seekp(4, std::ios::cur);  // passed over by seeking
            else reader.readFloat();                           // or by reading
        }
        EXPECT_TRUE(stream->good());
    }
    const std::string after = readRaw("p.vtp");
    ASSERT_EQ(after.size(), 768u);
    std::istringstream in(after, std::ios::binary);
    BinaryDataReader check(&in);
    EXPECT_EQ(check.readHeader(), "Kw7m");
    EXPECT_EQ(check.readInt32(), 189);
    for (int i = 0; i < 189; ++i) EXPECT_EQ(check.readFloat(), i == 5 ? -1.0f : float(i)) << i;
}

TEST_F(BinaryFiles, OpeningWithoutWritingLeavesTheFileAlone) {
    const std::string foreign = "ZZZZ" + pattern(300, 'q');
    writeRaw("foreign.vtp", foreign);
    {
        auto stream = openFileForWriting(pathOf("foreign.vtp"));
        BinaryDataReader reader(stream.get());
        EXPECT_EQ(reader.readHeader(), "ZZZZ");  // not ours: the caller gives up without writing
    }
    EXPECT_EQ(readRaw("foreign.vtp"), foreign);
    EXPECT_EQ(entries(), std::vector<std::string>{"foreign.vtp"});
}

TEST_F(BinaryFiles, FailedWriteKeepsTheOldFileWhole) {
    const std::string old = pattern(768, 'o');
    writeRaw("x.vtp", old);
    {
        auto stream = openFileForWriting(pathOf("x.vtp"));
        BinaryDataWriter writer(stream.get());
        writer.writeHeader("Kw7m", 2);
        writer.writeInt32(189);
        stream->setstate(std::ios::badbit);  // as a write that went wrong half-way
        writer.writeFloat(1.0f);
        // close() has to report the earlier failure and leave the half-written data out of the old
        // file's place.
        EXPECT_FALSE(stream->close());
    }
    EXPECT_EQ(readRaw("x.vtp"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"x.vtp"});
}

TEST_F(BinaryFiles, UnopenablePathsGiveFailedStreams) {
    std::filesystem::create_directories(fsPath("folder.vtp"));
    // The three cases are a directory in the file's place, a missing parent folder and an empty
    // path. Failure shows in the stream's state rather than as a null pointer, so a caller may
    // write first and learn the outcome from close().
    for (const std::string& path : {pathOf("folder.vtp"), pathOf("missing/sub/x.vtp"),
                                    std::string()}) {
        auto stream = openFileForWriting(path);
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->fail()) << path;
        BinaryDataWriter writer(stream.get());
        writer.writeString("nothing");
        EXPECT_FALSE(stream->close()) << path;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"folder.vtp"});
    EXPECT_TRUE(std::filesystem::is_directory(fsPath("folder.vtp")));
}

TEST_F(BinaryFiles, WriterCloseReportsAndLaterWritesFail) {
    BinaryFileWriter writer(pathOf("c.vtp"));
    writer.writeUInt32(7);
    EXPECT_TRUE(writer.close());
    // The length is explicit because the literal's zero bytes would otherwise end the string after
    // one byte. The value is stored low byte first.
    EXPECT_EQ(readRaw("c.vtp"), std::string("\x07\0\0\0", 4));
    writer.writeUInt32(8);
    EXPECT_TRUE(writer.failed());
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(readRaw("c.vtp"), std::string("\x07\0\0\0", 4));
}

}  // namespace
