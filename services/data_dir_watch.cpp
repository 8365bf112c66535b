/*
 * Turns inotify events on one directory into a single callback with the names that changed. The
 * notifier calls ReadEvents, which collects names and restarts the settle timer; when that runs
 * out, Report passes the list on. Both run from the Qt event loop and share the names in Impl.
 */
#include "services/data_dir_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

struct DataDirWatch::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer settle;
    std::vector<std::string> names;
    Changed changed;

    void ReadEvents() {
        // Room for many events at once; each names one file.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof event;
                if (event.len > 0 && name[0] != '\0' && name[0] != '.') {
                    // The kernel pads the name with zeros up to event.len, so strnlen finds its
                    // real end, while the step to the next event uses the full len.
                    std::string entry(name, ::strnlen(name, event.len));
                    if (std::find(names.begin(), names.end(), entry) == names.end())
                        names.push_back(std::move(entry));
                }
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        // Starting a running timer begins it again: with 50 ms, a change at 0 and another at 40
        // are reported together at 90.
        if (!names.empty())
            settle.start();
    }

    void Report() {
        std::vector<std::string> now;
        // Emptied before the callback, so names that ReadEvents adds while it runs are kept for
        // the next report.
        now.swap(names);
        changed(now);
    }
};

DataDirWatch::DataDirWatch(const std::string& dir, Changed changed, int settle_ms, Seen seen)
    : impl_(std::make_unique<Impl>()) {
    impl_->changed = std::move(changed);
    impl_->settle.setSingleShot(true);
    impl_->settle.setInterval(settle_ms);
    QObject::connect(&impl_->settle, &QTimer::timeout, [impl = impl_.get()] { impl->Report(); });
    impl_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl_->fd < 0)
        return;
    std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
    if (seen == Seen::kPutOrRemoved)
        mask |= IN_DELETE | IN_MOVED_FROM;
    if (::inotify_add_watch(impl_->fd, dir.c_str(), mask) < 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
        return;
    }
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated,
                     [impl = impl_.get()] { impl->ReadEvents(); });
}

DataDirWatch::~DataDirWatch() {
    // The notifier must go before its descriptor is closed, or it would watch a closed number.
    impl_->notifier.reset();
    if (impl_->fd >= 0)
        ::close(impl_->fd);
}

bool DataDirWatch::Active() const {
    return impl_->fd >= 0;
}
