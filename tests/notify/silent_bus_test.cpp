// The program on a session bus that takes its connection and then never answers (a hung bus
// daemon): neither its start nor its end waits for the bus. And the check of a bus that keeps
// the bus library from such a bus, against stand-ins for it.

#include "events/events.h"
#include "events/events_file.h"
#include "gui/program_fixture.h"
#include "gui/spin.h"
#include "run_program.h"
#include "services/notify/bus_probe.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A listening socket in place of the bus daemon. It accepts every connection and reads what
// comes; when it authenticates, it answers the client's authentication as a bus does and
// then stays silent, so that the client's first message (its Hello) is never answered.
class SilentBus {
public:
    // At name, a path, or under name in Linux's abstract names (outside the file system).
    SilentBus(const std::string& name, bool authenticates, bool abstract = false)
        : authenticates_(authenticates) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() + 1 >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.c_str(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0)
            return;
        address_ = (abstract ? "unix:abstract=" : "unix:path=") + name;
    }
    ~SilentBus() {
        for (const Peer& peer : peers_)
            ::close(peer.fd);
        if (listener_ >= 0)
            ::close(listener_);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    // DBUS_SESSION_BUS_ADDRESS's value for it; empty when it could not listen.
    const std::string& Address() const { return address_; }
    int Connections() const { return static_cast<int>(peers_.size()); }
    // Whether a client has finished authenticating (its BEGIN) and so sent its Hello next.
    bool Begun() const {
        for (const Peer& peer : peers_)
            if (peer.begun)
                return true;
        return false;
    }

    // Takes what comes for up to ms. A peer's connection is kept open to the end: a closed
    // one would tell the client at once that the bus has gone.
    void Serve(int ms) {
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (const Peer& peer : peers_)
            fds.push_back({peer.hung_up ? -1 : peer.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), ms) <= 0)
            return;
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP))
                Read(peers_[i - 1]);
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                peers_.push_back(Peer{fd, {}, false, false});
        }
    }

private:
    struct Peer {
        int fd;
        std::string lines;
        bool begun = false;
        bool hung_up = false;
    };

    void Read(Peer& peer) {
        if (peer.hung_up)
            return;
        char buffer[4096];
        const ssize_t got = ::read(peer.fd, buffer, sizeof buffer);
        if (got <= 0) {
            peer.hung_up = true; // poll would report it again at once
            return;
        }
        if (!authenticates_ || peer.begun)
            return;
        peer.lines.append(buffer, static_cast<std::size_t>(got));
        // The authentication's lines, after the client's first byte, a zero.
        for (std::size_t end; !peer.begun && (end = peer.lines.find("\r\n")) != std::string::npos;
             peer.lines.erase(0, end + 2)) {
            std::string line = peer.lines.substr(0, end);
            if (!line.empty() && line[0] == '\0')
                line.erase(0, 1);
            if (line.rfind("AUTH EXTERNAL", 0) == 0)
                Say(peer, "OK 0123456789abcdef0123456789abcdef\r\n");
            else if (line.rfind("AUTH", 0) == 0)
                Say(peer, "REJECTED EXTERNAL\r\n");
            else if (line == "NEGOTIATE_UNIX_FD")
                Say(peer, "AGREE_UNIX_FD\r\n");
            else if (line == "BEGIN")
                peer.begun = true;
            else
                Say(peer, "ERROR\r\n");
        }
    }
    static void Say(const Peer& peer, const char* line) {
        const ssize_t sent = ::send(peer.fd, line, std::strlen(line), MSG_NOSIGNAL);
        EXPECT_EQ(sent, static_cast<ssize_t>(std::strlen(line)));
    }

    bool authenticates_;
    int listener_ = -1;
    std::string address_;
    std::vector<Peer> peers_;
};

// The program in a process of its own, this test program's, on a bus named in the
// environment: its start's notification is tried there, and once the bus has seen it (the
// parent says so through the file named in QUILLANE_SILENT_BUS_SEEN), the window is closed as
// the user closes it, and the process ends as the program's does.
class SilentBusChild : public ProgramTest {};

TEST_F(SilentBusChild, DISABLED_ClosedOnceTheBusHasSeenIt) {
    const char* seen = std::getenv("QUILLANE_SILENT_BUS_SEEN");
    ASSERT_NE(seen, nullptr);
    Events list;
    list.Add(MakeEvent(Event::Recurrence::kYearly, 15, 3, 1960, 14, "Anna", "Birthday"));
    ASSERT_EQ(EventsFile("events.dat").WriteFile(&list), 1);
    WriteBytes("quillane.ini", "sortby=1\r\nsoundfile=\r\nsoundenabled=0\r\n");
    Start();
    for (int waited = 0; !fs::exists(seen) && waited < 10000; waited += 20)
        Spin(20);
    ASSERT_TRUE(fs::exists(seen)) << "the bus never saw the notification tried";
    Frame()->close();
    EXPECT_FALSE(Frame()->isVisible());
}

// On a bus that takes the connection and never answers, whether silent from the start or only
// after the authentication, the start goes on to its notification, and a close ends the
// program at once. The bus stays silent to the end; the bounds, long enough for a slow
// machine, tell a start and an end that go on from ones that wait for the bus (libdbus waits
// 25 s for the answer to its first message, and for ever for the authentication's).
TEST(SilentBus, NeitherTheStartNorTheEndWaitsForIt) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    for (const bool authenticates : {false, true}) {
        SCOPED_TRACE(authenticates ? "silent after the authentication" : "silent");
        TempDir dir;
        SilentBus bus(dir.File("bus"), authenticates);
        ASSERT_FALSE(bus.Address().empty());
        const std::string seen = dir.File("seen");
        const Clock::time_point started = Clock::now();
        RunningProgram child("/proc/self/exe",
                             {"--gtest_also_run_disabled_tests",
                              "--gtest_filter=SilentBusChild.DISABLED_ClosedOnceTheBusHasSeenIt"},
                             "",
                             {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(),
                              "QUILLANE_SILENT_BUS_SEEN=" + seen,
                              "XDG_STATE_HOME=" + dir.File("state"),
                              "XDG_DATA_HOME=" + dir.File("share"), "HOME=" + dir.File("home")});
        ASSERT_TRUE(child.Started());
        std::optional<Clock::time_point> tried;
        while (!child.Ended() && Clock::now() - started < std::chrono::seconds(15)) {
            bus.Serve(20);
            if (!tried && bus.Connections() > 0 && bus.Begun() == authenticates) {
                tried = Clock::now();
                WriteBytes(seen, "");
            }
        }
        const Clock::time_point ended = Clock::now();
        ASSERT_TRUE(tried) << "the notification was never tried";
        if (!child.Ended()) {
            ADD_FAILURE() << "still running " << ms(ended - *tried) << " ms after the close";
            continue;
        }
        EXPECT_EQ(child.status(), 0);
        EXPECT_EQ(bus.Connections(), 1);
        std::printf("start to the notification tried %lld ms, close to exit %lld ms\n",
                    static_cast<long long>(ms(*tried - started)),
                    static_cast<long long>(ms(ended - *tried)));
        EXPECT_LT(*tried - started, std::chrono::seconds(5));
        EXPECT_LT(ended - *tried, std::chrono::seconds(5));
    }
}

// Runs the check of address while the buses serve; its answer, or nullopt when it has not
// answered within 10 s.
std::optional<BusAnswer> Probe(const std::string& address, int timeout_ms,
                               const std::vector<SilentBus*>& buses) {
    std::future<BusAnswer> answer =
        std::async(std::launch::async, ProbeBus, address, timeout_ms, -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            return answer.get();
        for (SilentBus* bus : buses)
            bus->Serve(5);
    }
    return std::nullopt; // the future's end waits for the check
}

// The check, against the test's own bus (which answers), the silent ones, and addresses where
// there is no bus or that it does not check.
TEST(ProbeBus, TellsABusThatAnswersFromOneThatDoesNot) {
    const char* real = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(real, nullptr);
    TempDir dir;
    SilentBus silent(dir.File("silent bus"), false);
    SilentBus after_auth(dir.File("after"), true);
    SilentBus abstract("quillane-probe-test-" + std::to_string(::getpid()), false, true);
    ASSERT_FALSE(abstract.Address().empty());
    const std::string none = "unix:path=" + dir.File("none");
    const std::string silent_address = "unix:path=" + dir.File("silent") + "%20bus";
    const struct {
        std::string address;
        BusAnswer answer;
    } cases[] = {
        {real, BusAnswer::kAnswers},
        {none + ";" + real, BusAnswer::kAnswers}, // nothing at the first: the next
        {silent_address, BusAnswer::kSilent},
        {silent_address + ",guid=0123456789abcdef0123456789abcdef;" + real, BusAnswer::kSilent},
        {after_auth.Address(), BusAnswer::kSilent},
        {abstract.Address(), BusAnswer::kSilent},
        {none, BusAnswer::kNoBus},
        {"", BusAnswer::kNoBus},
        {"unix:path", BusAnswer::kNoBus}, // malformed, as the next two
        {"unix:path=/a%2", BusAnswer::kNoBus},
        {"no transport;" + std::string(real), BusAnswer::kNoBus},
        {"unix:tmpdir=/tmp", BusAnswer::kNoBus}, // an address to listen on
        {"tcp:host=localhost,port=1", BusAnswer::kUnchecked},
        {none + ";launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", BusAnswer::kUnchecked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Probe(c.address, 300, {&silent, &after_auth, &abstract}), c.answer);
    }
    EXPECT_EQ(EscapeBusAddressValue("/run/user/1000/bus-_.*\\"), "/run/user/1000/bus-_.*\\");
    EXPECT_EQ(EscapeBusAddressValue("a b%c,d;e=f\xc3\xa9"), "a%20b%25c%2cd%3be%3df%c3%a9");
}

// The wait for a silent bus ends at once when asked to, however long it might last.
TEST(ProbeBus, TheWaitStopsWhenAsked) {
    TempDir dir;
    SilentBus bus(dir.File("bus"), true);
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(stop, 0);
    std::future<BusAnswer> answer =
        std::async(std::launch::async, ProbeBus, bus.Address(), 600000, stop);
    for (int waited = 0; !bus.Begun() && waited < 10000; waited += 10)
        bus.Serve(10);
    ASSERT_TRUE(bus.Begun()); // and so waits for the answer to its Hello
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), BusAnswer::kSilent);
    ::close(stop);
}

} // namespace
