// Reading raw sample files: exact, short and long files, names that do not
// open, a pipe that delivers its bytes in pieces, and signals that interrupt
// the waits on a FIFO.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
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

// A handler installed without SA_RESTART: a signal that arrives while the
// thread waits in open or read ends that call with EINTR instead of
// resuming it. The test alone has a second thread; the code under test
// runs on one.
std::atomic<int> signalsTaken{0};
void CountSignal(int) { signalsTaken.fetch_add(1); }

class InterruptingHandler {
public:
    InterruptingHandler() {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &previous_);
    }
    ~InterruptingHandler() { sigaction(SIGUSR1, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// The system call a thread of this process waits in, from
// /proc/self/task/TID/syscall: its number, or -1 while it runs (or where
// the file cannot be read).
long WaitingIn(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(file >> number)) return -1;
    return number;
}

// Waits up to five seconds until the thread waits in the call. Under a
// user-mode emulator (the arm64 stage's qemu) the file shows the host's
// call numbers, so a thread seen in one and the same call for 50 ms running
// counts too: the reader makes no other call that waits.
bool WaitUntilIn(pid_t tid, long call) {
    long last = -1;
    int same = 0;
    for (int i = 0; i < 5000; ++i) {
        const long now = WaitingIn(tid);
        if (now == call) return true;
        same = (now >= 0 && now == last) ? same + 1 : 0;
        if (same >= 50) return true;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The signal arrives while the reader waits in open (no writer yet) or in
// read (a writer that has not written yet); once it was taken, the writer
// comes and sends the bytes. The file is read all the same.
TEST_F(RawFileTest, SignalsWithoutRestartInterruptNoWait) {
    if (access("/proc/self/task", R_OK) != 0) GTEST_SKIP() << "no /proc/self/task to see where the reader waits";
    const struct {
        const char* what;
        long call;  // where the reader is when the signal comes
    } cases[] = {{"open", SYS_openat}, {"read", SYS_read}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path(std::string("eintr-") + c.what + ".fifo");
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        InterruptingHandler handler;
        const int taken = signalsTaken.load();
        const pid_t reader = static_cast<pid_t>(syscall(SYS_gettid));
        const pthread_t readerThread = pthread_self();
        std::atomic<bool> done{false};
        std::atomic<bool> signalled{false};
        std::thread helper([&] {
            // A write after the reader gave up fails with EPIPE instead of
            // killing the test.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            int fd = -1;
            if (c.call == SYS_read) {
                // Blocks until the reader opens; then the reader waits in read.
                fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            }
            if (!WaitUntilIn(reader, c.call)) {
                // Let the reader go (end of file), so that the test fails
                // rather than waits for ever.
                if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) close(fd);
                return;
            }
            pthread_kill(readerThread, SIGUSR1);
            while (signalsTaken.load() == taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            signalled = true;
            // A reader that gave up on the signal never opens again: the
            // writer's open must not wait for it.
            while (fd < 0 && !done) {
                fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (fd < 0) return;
            ssize_t sent = write(fd, kBytes.data(), kBytes.size());
            (void)sent;
            close(fd);
        });
        std::vector<uint8_t> data(10, 0xEE);
        const RawFileRead read = ReadRawFile(path.c_str(), data.data(), data.size());
        done = true;
        helper.join();
        ASSERT_TRUE(signalled) << "the reader was never seen waiting in " << c.what;
        EXPECT_EQ(read, RawFileRead::kRead);
        EXPECT_EQ(data, kBytes);
    }
}

}  // namespace
