/*
 * Carries one text line per packet across a Unix socket, with at most one open file descriptor
 * travelling beside it as control data. Sending gives up at once when the peer is not reading;
 * receiving waits, so a caller with a time limit polls first. Nothing is kept between calls.
 */
#include "services/sound/player_channel.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxLine = 256;

} // namespace

bool SendLine(int socket, const std::string& line, int fd) {
    iovec data{const_cast<char*>(line.data()), line.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        // CMSG_FIRSTHDR gives null while the control length is too small, so the length is set
        // before it.
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        // The kernel gives the peer its own duplicate, so the caller still closes fd.
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    for (;;) {
        // No SIGPIPE when the peer is gone: that is only a failed send. Nor a wait: a peer
        // that has let its input fill up (a player stuck in a decoder) is as good as gone.
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == static_cast<ssize_t>(line.size());
    }
}

bool ReceiveLine(int socket, std::string* line, int* fd) {
    *fd = -1;
    char buffer[kMaxLine];
    iovec data{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    // Zero means the peer has closed; line is then untouched and *fd stays -1.
    if (got <= 0)
        return false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(fd, CMSG_DATA(header), sizeof(int));
    }
    // The packet has no terminator, so got sets the length: five bytes make "ready".
    line->assign(buffer, static_cast<std::size_t>(got));
    return true;
}
