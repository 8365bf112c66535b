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
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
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

// Whether the copy has closed its end of the connection (reset or not), without waiting.
bool ClosedByCopy(int fd) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 0) != 1)
        return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// The process at the other end of a connection.
pid_t PeerProcess(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : -1;
}

// The CPU time a process has used so far, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        else if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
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

// Entries in the private directory that no copy of ours made (only this user or root can
// put them there) are not taken for a running copy: a lock that is a link to the lock of a
// living copy elsewhere, a lock of another user's, a lock that names no owner (its copy died
// while making it), and a socket that is a link to another copy's socket.
TEST_F(SingleInstanceTest, EntriesNoCopyMadeAreNotTakenForOne) {
    auto in_b = Start(b);
    ASSERT_TRUE(Answers(b));
    const fs::path lock_a = SingleInstance::LockPath(Q(a)).toStdString();
    const fs::path lock_b = SingleInstance::LockPath(Q(b)).toStdString();
    const fs::path socket_a = SingleInstance::ServerName(Q(a)).toStdString();
    const fs::path socket_b = SingleInstance::ServerName(Q(b)).toStdString();
    const passwd* nobody = ::getpwnam("nobody");
    struct Case {
        const char* what;
        std::function<void()> make;
        Claim expected;
    };
    std::vector<Case> cases = {
        {"lock linked to a living lock", [&] { fs::create_symlink(lock_b, lock_a); },
         Claim::kFirst},
        {"a lock naming no owner", [&] { std::ofstream{lock_a}; }, Claim::kFirst},
    };
    if (::getuid() == 0 && nobody) // only root can give a file away
        cases.push_back({"another user's lock",
                         [&] {
                             fs::copy_file(lock_b, lock_a);
                             ASSERT_EQ(::chown(lock_a.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
                         },
                         Claim::kFirst});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        {
            SingleInstance claim(Q(a));
            EXPECT_EQ(claim.ClaimDirectory(), c.expected);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(lock_a)));
        EXPECT_TRUE(fs::exists(lock_b)); // the living copy's lock is left alone
    }

    // The copy in a holds its lock but does not answer: a socket linked to b's copy is not
    // its, and b's copy is not asked.
    SingleInstance holder(Q(a));
    ASSERT_EQ(holder.ClaimDirectory(), Claim::kFirst);
    fs::create_symlink(socket_b, socket_a);
    EXPECT_EQ(SingleInstance(Q(a)).ClaimDirectory(300), Claim::kNoAnswer);
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket_a)));
    EXPECT_TRUE(fs::exists(socket_b));
    EXPECT_FALSE(in_b->Ended());
    in_b->Signal(SIGTERM);
    in_b->Wait();
}

// Without XDG_RUNTIME_DIR, what another local user made in the temporary directory never
// stops a start: Qt's old fallback name taken first is simply not used, and where the
// private directory's own name is taken the program runs without the guard and says so.
TEST_F(SingleInstanceTest, AnotherUsersFilesNeverStopAStart) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::getuid() != 0 || !nobody || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root, setpriv and the user nobody";
    const std::string lock_name =
        fs::path(SingleInstance::LockPath(Q(a)).toStdString()).filename().string();
    const std::string own = "quillane-" + std::to_string(::getuid());
    // The other user must reach the temporary directories.
    fs::permissions(root.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    struct Case {
        const char* what;
        std::string script; // run as nobody in the temporary directory
        bool guarded;       // the one-copy guard still works
    };
    const Case cases[] = {
        {"Qt's fallback made first, with an empty lock",
         "mkdir -m 700 runtime-root && : > runtime-root/" + lock_name, true},
        {"our name, their directory with an empty lock",
         "mkdir -m 700 " + own + " && : > " + own + "/" + lock_name, false},
        {"our name, their open directory", "mkdir -m 777 " + own, false},
        {"our name, a link to their directory", "mkdir -m 700 theirs && ln -s theirs " + own,
         false},
        {"our name, their file", ": > " + own, false},
    };
    qunsetenv("XDG_RUNTIME_DIR");
    WorkingDir cwd(a);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path tmp = root.path() / ("tmp" + std::to_string(row++));
        fs::create_directory(tmp);
        fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit); // as /tmp is
        ScopedEnv tmpdir("TMPDIR", tmp.c_str());
        const ProgramResult made = RunProgram(
            "/usr/bin/setpriv", {"--reuid=" + std::to_string(nobody->pw_uid),
                                 "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
                                 "/bin/sh", "-ec", "cd " + tmp.string() + " && " + c.script});
        ASSERT_EQ(made.status, 0) << made.err;

        if (c.guarded) {
            SingleInstance holder(Q(a));
            ASSERT_EQ(holder.ClaimDirectory(), Claim::kFirst);
            struct stat info {};
            ASSERT_EQ(::lstat((tmp / own).c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, ::getuid());
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            int raised = 0;
            ASSERT_TRUE(holder.Listen([&] { ++raised; }));
            RunningProgram second(QUILLANE_EXE, {}, a.string(),
                                  {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy"});
            ASSERT_TRUE(ServeUntilEnded(second));
            EXPECT_EQ(second.status(), 0);
            EXPECT_EQ(raised, 1);
            continue;
        }
        EXPECT_EQ(SingleInstance(Q(a)).ClaimDirectory(), Claim::kNoPrivateDir);
        ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
        ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
        ScopedEnv quit("QUILLANE_QUIT_WHEN_SHOWN", "1");
        const ProgramResult run = RunProgram(QUILLANE_EXE, {});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.err.find("not checking for another copy"), std::string::npos) << run.err;
        // Nothing of ours went into what they made.
        for (const fs::path& dir : {tmp / own, tmp / "theirs"}) {
            if (!fs::is_directory(dir))
                continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                struct stat info {};
                ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
                EXPECT_EQ(info.st_uid, nobody->pw_uid) << entry.path();
            }
        }
    }
}

// A peer that says nothing is dropped after a short time, and no more than a few are
// served at a time: the rest wait their turn, and a real request is still answered.
TEST_F(SingleInstanceTest, IdlePeersAreDroppedAFewAtATime) {
    SingleInstance instance(Q(a));
    ASSERT_EQ(instance.ClaimDirectory(), Claim::kFirst);
    int raised = 0;
    ASSERT_TRUE(instance.Listen([&] { ++raised; }));
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(ConnectToCopy(a));
        ASSERT_GE(idle.back(), 0);
    }
    // The first ones served are dropped together; the last ones, still waiting then, only
    // after their own time.
    const auto first_closed = [&] {
        for (std::size_t i = 0; i < 16; ++i)
            if (ClosedByCopy(idle[i]))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(first_closed, 10000));
    for (std::size_t i = 16; i < idle.size(); ++i)
        EXPECT_FALSE(ClosedByCopy(idle[i])) << i;
    const auto all_closed = [&] {
        for (const int fd : idle)
            if (!ClosedByCopy(fd))
                return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(all_closed, 10000));
    auto second = Start(a);
    ASSERT_TRUE(ServeUntilEnded(*second));
    EXPECT_EQ(second->status(), 0);
    EXPECT_EQ(raised, 1);
    for (const int fd : idle)
        ::close(fd);
}

// A flood of connections while every descriptor is taken: accept fails, and the program
// neither spins on its readable socket nor gives the socket up; with descriptors again and
// the flood gone, it answers a real second start.
TEST_F(SingleInstanceTest, AFloodAtTheDescriptorLimitNeitherSpinsNorSilences) {
    auto program = Start(a);
    ASSERT_TRUE(Answers(a));
    const int probe = ConnectToCopy(a);
    ASSERT_GE(probe, 0);
    const pid_t pid = PeerProcess(probe);
    ::close(probe);
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto count = [](const std::string& dir) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
            ++n;
        return n;
    };
    // Until its descriptors and threads have settled for a second (the window painted, the
    // start-up sound's time past), so that only the
    // socket meets the limit.
    std::size_t open = 0, threads = 0;
    for (int steady = 0; steady < 10;) {
        QTest::qWait(100);
        const std::size_t now_open = count(proc + "/fd"), now_threads = count(proc + "/task");
        steady = now_open == open && now_threads == threads ? steady + 1 : 0;
        open = now_open;
        threads = now_threads;
    }
    rlimit normal{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &normal), 0) << std::strerror(errno);
    const rlimit none{open, normal.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0) << std::strerror(errno);

    std::vector<int> flood;
    for (int fd; flood.size() < 64 && (fd = ConnectToCopyNow(a)) >= 0;)
        flood.push_back(fd);
    ASSERT_GT(flood.size(), 20u);
    QTest::qWait(300);
    const long before = CpuTicks(pid);
    QTest::qWait(1000);
    const long used = CpuTicks(pid) - before;
    // Loosely: a spinning loop would use the whole second.
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 4) << used << " ticks";
    EXPECT_TRUE(fs::exists(SingleInstance::ServerName(Q(a)).toStdString()));

    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &normal, nullptr), 0) << std::strerror(errno);
    for (const int fd : flood)
        ::close(fd);
    auto second = Start(a);
    ASSERT_TRUE(ServeUntilEnded(*second));
    EXPECT_EQ(second->status(), 0);
    EXPECT_FALSE(program->Ended());
    program->Signal(SIGTERM);
    program->Wait();
}

} // namespace
