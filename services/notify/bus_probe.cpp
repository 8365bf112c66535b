/*
 * Finds out, within a time limit, whether a D-Bus message bus answers at an address list. ProbeBus
 * parses the addresses in turn and connects to the first that takes a connection; Converse then
 * authenticates and sends the Hello through one Exchange. Every wait counts against the same
 * deadline and ends early when cancel_fd becomes ready. EscapeBusAddressValue goes the other way,
 * making a value fit to be written into an address, which Unescape reads back.
 */
#include "services/notify/bus_probe.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A line of the authentication longer than this is no bus's.
constexpr std::size_t kMaxLine = 512;

bool OptionallyEscaped(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::strchr("-_/.\\*", c) != nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            value.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%2f" gives 2 * 16 + 15 = 47, a slash, while a
        // text ending in "%2" is refused as a whole.
        const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        value.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return value;
}

// One address of the list: "transport:key=value,key=value".
struct Address {
    std::string transport;
    std::vector<std::pair<std::string, std::string>> keys;

    // The first of repeated keys counts. The pointer is into keys and lasts only as long as the
    // address.
    const std::string* Key(std::string_view name) const {
        for (const auto& [key, value] : keys)
            if (key == name)
                return &value;
        return nullptr;
    }
};

// Null for an address the bus library would refuse as malformed.
std::optional<Address> ParseAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    Address address;
    address.transport = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view pair = text.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        std::optional<std::string> value = Unescape(pair.substr(equals + 1));
        if (!value)
            return std::nullopt;
        address.keys.emplace_back(std::string(pair.substr(0, equals)), std::move(*value));
        // With no comma left the rest was the last pair and the text becomes empty, which ends the
        // loop; so does a single trailing comma, while an empty pair in the middle is refused
        // above.
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return address;
}

// Lowest byte first, to match the 'l' that opens the message: 110 becomes 6e 00 00 00.
void Append32(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The bus's Hello, every client's first message: a method call (little-endian, serial 1, no
// body) with its path, destination, interface and member, each header field 8-aligned.
std::string HelloMessage() {
    std::string fields;
    const auto field = [&fields](char code, char type, std::string_view value) {
        // Padding is counted from the start of fields, which serves because the header before them
        // is 16 bytes, itself a multiple of 8.
        while (fields.size() % 8 != 0)
            fields.push_back('\0');
        fields += {code, '\1', type, '\0'};
        Append32(fields, static_cast<std::uint32_t>(value.size()));
        fields += value;
        fields.push_back('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    std::string message = {'l', '\1', '\0', '\1'}; // method call, no flags, version 1
    Append32(message, 0);                          // body length
    Append32(message, 1);                          // serial
    // The length leaves out the padding that follows: the four fields end at 30, 61, 93 and 110,
    // so 110 is written here and the message of 126 bytes is filled up to 128.
    Append32(message, static_cast<std::uint32_t>(fields.size()));
    message += fields;
    while (message.size() % 8 != 0)
        message.push_back('\0');
    return message;
}

// EXTERNAL: the bus takes the user from the socket, as the effective user, which the line names.
std::string AuthLine() {
    // The protocol starts with a single zero byte, built on its own because a string literal would
    // end at it.
    std::string line = std::string(1, '\0') + "AUTH EXTERNAL ";
    static const char kHex[] = "0123456789abcdef";
    // The decimal digits of the user id go out as the hex of their characters: 1000 is sent as
    // 31303030.
    for (const char digit : std::to_string(::geteuid())) {
        line.push_back(kHex[static_cast<unsigned char>(digit) >> 4]);
        line.push_back(kHex[static_cast<unsigned char>(digit) & 0xf]);
    }
    return line + "\r\n";
}

// One connection's exchange, all of it against one deadline.
class Exchange {
public:
    Exchange(int fd, Clock::time_point deadline, int cancel_fd)
        : fd_(fd), deadline_(deadline), cancel_fd_(cancel_fd) {}

    // False when the time ran out or the wait was stopped.
    bool Wait(short events) {
        for (;;) {
            // Counted afresh on each turn, so an interrupted poll does not lengthen the wait.
            // Rounding up turns a remaining 0.4 ms into 1; rounded down it would be 0 and end the
            // wait early.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0)
                return false;
            // Without a cancel_fd just the first entry is polled. When both are ready the stop
            // wins.
            pollfd fds[2] = {{fd_, events, 0}, {cancel_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, cancel_fd_ >= 0 ? 2 : 1, static_cast<int>(left));
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0 && cancel_fd_ >= 0 && fds[1].revents != 0)
                return false;
            if (ready > 0 && fds[0].revents != 0)
                return true; // readable, writable, or hung up: the next call says which
        }
    }

    // kSilent is a wait that ran out or was stopped, kClosed a connection that ended or failed;
    // Answer turns them into kSilent and kNoBus.
    enum class Result { kDone, kSilent, kClosed };

    Result Send(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL makes a closed connection an error here; otherwise SIGPIPE could end
            // the program. Sending comes first and waiting only on EAGAIN; after EINTR it is
            // simply tried again.
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            const int error = errno;
            if (sent > 0)
                bytes.remove_prefix(static_cast<std::size_t>(sent));
            else if (sent == 0 || (error != EAGAIN && error != EINTR))
                return Result::kClosed;
            else if (error == EAGAIN && !Wait(POLLOUT))
                return Result::kSilent;
        }
        return Result::kDone;
    }

    // Reads what comes next into bytes (appended).
    Result Receive(std::string& bytes) {
        for (;;) {
            char buffer[256];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            const int error = errno;
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
                return Result::kDone;
            }
            if (got == 0 || (error != EAGAIN && error != EINTR))
                return Result::kClosed;
            if (error == EAGAIN && !Wait(POLLIN))
                return Result::kSilent;
        }
    }

private:
    int fd_;
    Clock::time_point deadline_;
    int cancel_fd_;
};

BusAnswer Answer(Exchange::Result result) {
    return result == Exchange::Result::kSilent ? BusAnswer::kSilent : BusAnswer::kNoBus;
}

// The authentication and the Hello, which a bus answers at once.
BusAnswer Converse(Exchange& exchange) {
    if (const auto sent = exchange.Send(AuthLine()); sent != Exchange::Result::kDone)
        return Answer(sent);
    std::string line;
    // A line may arrive in pieces, so reading goes on to its end; kMaxLine bounds a peer that
    // never sends one.
    while (line.find("\r\n") == std::string::npos && line.size() <= kMaxLine)
        if (const auto got = exchange.Receive(line); got != Exchange::Result::kDone)
            return Answer(got);
    // A bus that refuses this way of authenticating has answered: the library may try another.
    if (line.rfind("OK ", 0) != 0)
        return BusAnswer::kAnswers;
    // BEGIN gets no reply of its own, so the Hello can follow it in the same send.
    if (const auto sent = exchange.Send("BEGIN\r\n" + HelloMessage());
        sent != Exchange::Result::kDone)
        return Answer(sent);
    std::string reply;
    // Any bytes at all count as an answer; the reply is not parsed.
    const auto got = exchange.Receive(reply);
    return got == Exchange::Result::kDone ? BusAnswer::kAnswers : Answer(got);
}

// A connected socket, or -1 with connect's error in error.
int Connect(const Address& address, Clock::time_point deadline, int cancel_fd, int& error) {
    sockaddr_un socket_address{};
    socket_address.sun_family = AF_UNIX;
    std::size_t length = 0;
    if (const std::string* path = address.Key("path")) {
        // The size must leave room for the closing zero, which the zeroed structure supplies.
        if (path->empty() || path->size() >= sizeof socket_address.sun_path) {
            error = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(socket_address.sun_path, path->data(), path->size());
        length = offsetof(sockaddr_un, sun_path) + path->size() + 1;
    } else if (const std::string* name = address.Key("abstract")) {
        if (name->size() + 1 > sizeof socket_address.sun_path) {
            error = ENAMETOOLONG;
            return -1;
        }
        // An abstract name is marked by a zero first byte and has no closing one; the length must
        // be exact, since further zeros would be part of the name.
        std::memcpy(socket_address.sun_path + 1, name->data(), name->size());
        length = offsetof(sockaddr_un, sun_path) + 1 + name->size();
    } else {
        error = EINVAL; // a listening address (dir=, tmpdir=, runtime=), no use to a client
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socket_address),
                  static_cast<socklen_t>(length)) == 0)
        return fd;
    error = errno;
    if (error == EINPROGRESS) {
        Exchange wait(fd, deadline, cancel_fd);
        socklen_t size = sizeof error;
        // Once the socket is writable, SO_ERROR tells how the connect ended and overwrites error.
        // If the wait fails instead, error is still EINPROGRESS.
        if (wait.Wait(POLLOUT) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            error == 0)
            return fd;
        if (error == EINPROGRESS)
            error = EAGAIN; // still not taken at the deadline
    }
    ::close(fd);
    return -1;
}

} // namespace

BusAnswer ProbeBus(const std::string& address_list, int timeout_ms, int cancel_fd) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string_view list = address_list;
    while (!list.empty()) {
        const std::size_t semicolon = list.find(';');
        const std::string_view text = list.substr(0, semicolon);
        // Taken off before the tests below, so every continue moves on to the next address.
        list.remove_prefix(semicolon == std::string_view::npos ? list.size() : semicolon + 1);
        if (text.empty())
            continue;
        const std::optional<Address> address = ParseAddress(text);
        if (!address)
            return BusAnswer::kNoBus; // the library refuses the whole list
        if (address->transport != "unix")
            return BusAnswer::kUnchecked;
        int error = 0;
        const int fd = Connect(*address, deadline, cancel_fd, error);
        if (fd < 0) {
            // A bus whose queue of new connections is full is not taking any.
            if (error == EAGAIN)
                return BusAnswer::kSilent;
            continue; // nothing there: the library goes on to the next address too
        }
        Exchange exchange(fd, deadline, cancel_fd);
        const BusAnswer answer = Converse(exchange);
        ::close(fd);
        // The first address that takes the connection settles the answer, even if its peer then
        // stays silent.
        return answer;
    }
    // Reached for an empty list too, or when no address could be connected to.
    return BusAnswer::kNoBus;
}

std::string EscapeBusAddressValue(const std::string& value) {
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        // Unsigned, so that a byte above 127 gives table indexes from 0 to 15: a byte of 0xe9 is
        // written %e9.
        const auto byte = static_cast<unsigned char>(c);
        if (OptionallyEscaped(byte)) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0xf]);
        }
    }
    return escaped;
}
