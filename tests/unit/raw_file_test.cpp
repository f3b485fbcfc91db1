// Reading raw sample files: exact, short and long files, names that do not
// open, and a pipe that delivers its bytes in pieces.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/raw_file.h"

namespace {

class RawFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/raw_file_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& path : made_) std::remove(path.c_str());
        rmdir(dir_.c_str());
    }
    std::string Path(const std::string& name) {
        made_.push_back(dir_ + "/" + name);
        return made_.back();
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = Path(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    std::string dir_;
    std::vector<std::string> made_;
};

const std::vector<uint8_t> kBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST_F(RawFileTest, FilesOfEachLength) {
    struct Case {
        size_t fileBytes;
        RawFileRead expected;
    };
    const Case cases[] = {{10, RawFileRead::kRead},
                          {11, RawFileRead::kRead},
                          {9, RawFileRead::kCannotRead},
                          {0, RawFileRead::kCannotRead}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileBytes);
        std::vector<uint8_t> content(c.fileBytes);
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i + 1);
        const std::string path = File("f" + std::to_string(c.fileBytes), content);
        std::vector<uint8_t> data(10, 0xEE);
        EXPECT_EQ(ReadRawFile(path.c_str(), data.data(), data.size()), c.expected);
        if (c.expected == RawFileRead::kRead) {
            EXPECT_EQ(data, kBytes);
        }
    }
}

TEST_F(RawFileTest, NamesThatDoNotOpen) {
    uint8_t data[4];
    EXPECT_EQ(ReadRawFile((dir_ + "/missing").c_str(), data, 4), RawFileRead::kCannotOpen);
    EXPECT_EQ(ReadRawFile(nullptr, data, 4), RawFileRead::kCannotOpen);
    // A directory opens but does not read.
    EXPECT_EQ(ReadRawFile(dir_.c_str(), data, 4), RawFileRead::kCannotRead);
}

// The writer sends the bytes in three pieces with pauses, so that the reader
// meets a pipe holding only part of them; a writer that stops early gives a
// short read.
TEST_F(RawFileTest, PipeFedInPieces) {
    for (const size_t sent : {size_t{10}, size_t{7}}) {
        SCOPED_TRACE(sent);
        const std::string path = Path("fifo" + std::to_string(sent));
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            FILE* f = std::fopen(path.c_str(), "wb");
            for (size_t at = 0; at < sent; at += 3) {
                std::fwrite(kBytes.data() + at, 1, std::min<size_t>(3, sent - at), f);
                std::fflush(f);
                usleep(20000);
            }
            std::fclose(f);
            _exit(0);
        }
        std::vector<uint8_t> data(10, 0xEE);
        const RawFileRead read = ReadRawFile(path.c_str(), data.data(), data.size());
        int status = 0;
        waitpid(writer, &status, 0);
        if (sent == 10) {
            EXPECT_EQ(read, RawFileRead::kRead);
            EXPECT_EQ(data, kBytes);
        } else {
            EXPECT_EQ(read, RawFileRead::kCannotRead);
        }
    }
}

}  // namespace
