// One copy per data directory: the real program started beside a copy in this process, or
// beside another real copy.

#include "gui/program_fixture.h"
#include "run_program.h"
#include "services/single_instance.h"
#include "shell/quillane.h"
#include "test_support.h"
#include "window/frame_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Claim = SingleInstance::Claim;

QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// A connection to the socket of the copy in dir; -1 when none listens there (or, with
// now, when its queue is full).
int ConnectToCopy(const fs::path& dir, bool now = false) {
    const QByteArray path = QFile::encodeName(SingleInstance::ServerName(Q(dir)));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (now ? SOCK_NONBLOCK : 0), 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int ConnectToCopyNow(const fs::path& dir) {
    return ConnectToCopy(dir, true);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    TempDir root;
    fs::path runtime = root.path() / "run", a = root.path() / "a", b = root.path() / "b";
    QByteArray old_runtime = qgetenv("XDG_RUNTIME_DIR");

    void SetUp() override {
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        fs::create_directory(a);
        fs::create_directory(b);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Q(runtime)));
    }
    void TearDown() override {
        if (old_runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old_runtime);
    }

    // The program, started in dir; with quit_when_shown it ends once its window is up.
    std::unique_ptr<RunningProgram> Start(const fs::path& dir, bool quit_when_shown = false) {
        // The start-up sound goes to SDL's silent driver: a real one may leave its own files
        // (PulseAudio's folder) in the runtime directory.
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "XDG_RUNTIME_DIR=" + runtime.string()};
        if (quit_when_shown)
            env.push_back("QUILLANE_QUIT_WHEN_SHOWN=1");
        auto program =
            std::make_unique<RunningProgram>(QUILLANE_EXE, std::vector<std::string>{}, dir, env);
        EXPECT_TRUE(program->Started());
        return program;
    }

    // Serves this process's events until the program ends; false if it runs on past ms.
    static bool ServeUntilEnded(RunningProgram& program, int ms = 10000) {
        const QDeadlineTimer deadline(ms);
        while (!program.Ended()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Whether a copy answers on the directory's socket within ms (it is then up and
    // serving); it is only connected to, never asked anything.
    static bool Answers(const fs::path& dir, int ms = 10000) {
        const QDeadlineTimer deadline(ms);
        do {
            if (const int fd = ConnectToCopy(dir); fd >= 0) {
                ::close(fd);
                return true;
            }
            QTest::qWait(20);
        } while (!deadline.hasExpired());
        return false;
    }
};

// Every path naming the directory gives the same lock and socket, and another directory
// others; both lie in the runtime directory, with a socket path that fits.
TEST_F(SingleInstanceTest, TheKeyIsTheCanonicalDirectory) {
    fs::create_directory_symlink(a, root.path() / "link");
    const QString lock = SingleInstance::LockPath(Q(a));
    EXPECT_TRUE(lock.startsWith(Q(runtime) + "/quillane-")) << lock.toStdString();
    EXPECT_EQ(SingleInstance::LockPath(Q(a / ".")), lock);
    EXPECT_EQ(SingleInstance::LockPath(Q(root.path() / "link")), lock);
    EXPECT_EQ(SingleInstance::ServerName(Q(root.path() / "b/../a")),
              SingleInstance::ServerName(Q(a)));
    EXPECT_NE(SingleInstance::LockPath(Q(b)), lock);
    EXPECT_NE(SingleInstance::ServerName(Q(b)), SingleInstance::ServerName(Q(a)));
    EXPECT_LE(QFile::encodeName(SingleInstance::ServerName(Q(a))).size(), 100);
}

// A second start in the directory of the copy in this process (by another path to it)
// brings that copy's window, minimised behind another, back to the front, ends with 0 and
// leaves nothing in the data directory.
TEST_F(SingleInstanceTest, ASecondStartRaisesTheRunningCopyAndEnds) {
    SingleInstance instance(Q(a));
    ASSERT_EQ(instance.ClaimDirectory(), Claim::kFirst);
    WorkingDir cwd(a);
    TquillaneApp app;
    ASSERT_TRUE(StartProgram(app));
    QWidget* frame = app.GetMainWindow()->Widget();
    int raised = 0;
    ASSERT_TRUE(instance.Listen([&] {
        ++raised;
        app.GetMainWindow()->BringToFront();
    }));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    frame->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMinimized(); }));

    fs::create_directory_symlink(a, root.path() / "link");
    auto second = Start(root.path() / "link");
    ASSERT_TRUE(ServeUntilEnded(*second));
    EXPECT_EQ(second->status(), 0);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(fs::is_empty(a));
}

// A copy in another directory runs on its own and answers starts in its own directory.
TEST_F(SingleInstanceTest, AnotherDirectoryRunsOnItsOwn) {
    SingleInstance instance(Q(a));
    ASSERT_EQ(instance.ClaimDirectory(), Claim::kFirst);
    int raised = 0;
    ASSERT_TRUE(instance.Listen([&] { ++raised; }));

    auto in_b = Start(b);
    ASSERT_TRUE(Answers(b));
    EXPECT_FALSE(in_b->Ended());
    // A second start in b goes to that copy, not to this one.
    auto second = Start(b);
    EXPECT_TRUE(ServeUntilEnded(*second));
    EXPECT_EQ(second->status(), 0);
    EXPECT_FALSE(in_b->Ended());
    EXPECT_EQ(raised, 0);
    in_b->Signal(SIGTERM);
    in_b->Wait();
}

// The lock and socket of a copy killed outright do not stop the next start, which takes
// them over and then answers in its turn.
TEST_F(SingleInstanceTest, ALockLeftByAKilledCopyIsTakenOver) {
    auto killed = Start(a);
    ASSERT_TRUE(Answers(a));
    killed->Signal(SIGKILL);
    killed->Wait();
    ASSERT_TRUE(fs::exists(SingleInstance::LockPath(Q(a)).toStdString()));

    auto next = Start(a);
    ASSERT_TRUE(Answers(a));
    EXPECT_FALSE(next->Ended());
    SingleInstance later(Q(a));
    EXPECT_EQ(later.ClaimDirectory(), Claim::kHandedOver);
    next->Signal(SIGTERM);
    next->Wait();

    // The program ending as it should takes its lock and socket with it.
    auto last = Start(a, true);
    EXPECT_EQ(last->Wait(), 0);
    EXPECT_FALSE(fs::exists(SingleInstance::LockPath(Q(a)).toStdString()));
    EXPECT_TRUE(fs::is_empty(runtime));
}

// Only a request of ours is answered: a peer that sends another line, too long a line or
// nothing at all is dropped, and the copy goes on answering. The socket is for this user
// alone and goes with the copy.
TEST_F(SingleInstanceTest, OnlyARequestIsAnsweredAndTheSocketIsPrivate) {
    int raised = 0;
    {
        SingleInstance instance(Q(a));
        ASSERT_EQ(instance.ClaimDirectory(), Claim::kFirst);
        ASSERT_TRUE(instance.Listen([&] { ++raised; }));
        const std::string socket_path = SingleInstance::ServerName(Q(a)).toStdString();
        struct stat info {};
        ASSERT_EQ(::lstat(socket_path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u); // no one but this user may connect

        // What the peer gets back once it has sent what: the connection closed, with or
        // without an answer.
        const auto reply = [&](const std::string& sent) {
            const int fd = ConnectToCopy(a);
            EXPECT_GE(fd, 0);
            if (!sent.empty())
                EXPECT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL),
                          static_cast<ssize_t>(sent.size()));
            else
                ::shutdown(fd, SHUT_WR);
            std::string got;
            const QDeadlineTimer deadline(5000);
            for (char buffer[64];;) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    got.append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || (n < 0 && errno != EAGAIN) || deadline.hasExpired())
                    break; // closed (a reset, when the copy left bytes unread) or no end
            }
            ::close(fd);
            return got;
        };
        EXPECT_EQ(reply("hello\n"), "");
        EXPECT_EQ(reply(std::string(1000, 'r')), "");
        EXPECT_EQ(reply(""), "");
        EXPECT_EQ(raised, 0);
        EXPECT_EQ(reply("raise\n"), "raised\n");
        EXPECT_EQ(raised, 1);
        // A later start still gets its answer.
        auto second = Start(a);
        ASSERT_TRUE(ServeUntilEnded(*second));
        EXPECT_EQ(second->status(), 0);
        EXPECT_EQ(raised, 2);
    }
    EXPECT_TRUE(fs::is_empty(runtime));
}

// A living copy that holds the lock but does not answer: a later start says so in time
// instead of starting beside it.
TEST_F(SingleInstanceTest, ALivingCopyThatDoesNotAnswerIsReported) {
    SingleInstance holder(Q(a));
    ASSERT_EQ(holder.ClaimDirectory(), Claim::kFirst);
    SingleInstance later(Q(a));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(later.ClaimDirectory(300), Claim::kNoAnswer);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(SingleInstance(Q(b)).ClaimDirectory(), Claim::kFirst);

    // One that listens but has stopped serving, its queue full of starts waiting: the next
    // start is not held at the door either.
    ASSERT_TRUE(holder.Listen([] {}));
    std::vector<int> waiting;
    for (int fd; waiting.size() < 64 && (fd = ConnectToCopyNow(a)) >= 0;)
        waiting.push_back(fd);
    ASSERT_LT(waiting.size(), 64u); // the queue filled
    timer.restart();
    EXPECT_EQ(later.ClaimDirectory(300), Claim::kNoAnswer);
    EXPECT_LT(timer.elapsed(), 3000);
    for (const int fd : waiting)
        ::close(fd);
}

// --help and --version answer and end without a display, and before any lock is taken: even
// beside a running copy they print their text.
TEST_F(SingleInstanceTest, HelpAndVersionPrintOneTextAndEnd) {
    WorkingDir cwd(a);
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    ScopedEnv x11("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    {
        SingleInstance holder(Q(a));
        ASSERT_EQ(holder.ClaimDirectory(), Claim::kFirst);
        const ProgramResult version = RunProgram(QUILLANE_EXE, {"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "quillane " QUILLANE_VERSION "\n");
        EXPECT_EQ(version.err, "");
        const ProgramResult help = RunProgram(QUILLANE_EXE, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: quillane [--help] [--version]\n", 0), 0u);
        EXPECT_EQ(help.err, "");
    }
    // Without them the program needs its display, and says so.
    const ProgramResult window = RunProgram(QUILLANE_EXE, {});
    EXPECT_NE(window.status, 0);
    EXPECT_NE(window.err.find("display"), std::string::npos) << window.err;
}

} // namespace
