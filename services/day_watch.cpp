#include "services/day_watch.h"

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QString>

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// What tells one zone link from the next: a new link renamed over the old one is another
// file, and a link written in place has another time.
struct FileState {
    bool exists = false;
    ino_t inode = 0;
    timespec changed{};
    bool operator==(const FileState& other) const {
        return exists == other.exists && inode == other.inode &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileState StateOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_ino, st.st_ctim};
}

} // namespace

struct DayWatch::Impl {
    std::function<void()> woke;
    NextWake next;
    int timer = -1;
    std::unique_ptr<QSocketNotifier> timer_notifier;
    std::unique_ptr<QFileSystemWatcher> zone_watcher;
    std::string zone_link;
    FileState zone_state;

    // Sets the timer to the next wake-up, in the clock's own time, and asks to be told when
    // the clock is set in between.
    void Arm() {
        // The precise clock, as the timer's: time() may still read the second before.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        itimerspec at{};
        at.it_value.tv_sec = next(now.tv_sec);
        timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr);
    }

    void Woke() {
        // The zone may have changed: have the C library read it again.
        tzset();
        Arm();
        if (woke)
            woke();
    }

    void TimerFired() {
        std::uint64_t expirations = 0;
        // Fails with ECANCELED when the clock was set; either way the timer wants re-arming.
        [[maybe_unused]] const ssize_t n = read(timer, &expirations, sizeof expirations);
        Woke();
    }

    void ZoneFolderChanged() {
        const FileState now = StateOf(zone_link);
        if (now == zone_state)
            return;
        zone_state = now;
        Woke();
    }
};

DayWatch::DayWatch(std::function<void()> woke, NextWake next, const char* zone_dir)
    : impl_(std::make_unique<Impl>()) {
    impl_->woke = std::move(woke);
    impl_->next = std::move(next);
    impl_->timer = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (impl_->timer >= 0) {
        impl_->Arm();
        impl_->timer_notifier =
            std::make_unique<QSocketNotifier>(impl_->timer, QSocketNotifier::Read);
        QObject::connect(impl_->timer_notifier.get(), &QSocketNotifier::activated,
                         [impl = impl_.get()] { impl->TimerFired(); });
    }
    // The zone is the link /etc/localtime, replaced (not written) when it changes: watch
    // the folder for that name.
    impl_->zone_link = std::string(zone_dir) + "/localtime";
    impl_->zone_state = StateOf(impl_->zone_link);
    impl_->zone_watcher = std::make_unique<QFileSystemWatcher>();
    if (impl_->zone_watcher->addPath(QString::fromLocal8Bit(zone_dir)))
        QObject::connect(impl_->zone_watcher.get(), &QFileSystemWatcher::directoryChanged,
                         [impl = impl_.get()] { impl->ZoneFolderChanged(); });
}

DayWatch::~DayWatch() {
    impl_->timer_notifier.reset();
    if (impl_->timer >= 0)
        close(impl_->timer);
}

bool DayWatch::Active() const {
    return impl_->timer >= 0;
}

std::time_t DayWatch::NextLocalMidnight(std::time_t now) {
    std::tm today{};
    if (!localtime_r(&now, &today))
        return now + 24 * 60 * 60;
    // The start of the next day as mktime puts it, right across a change of summer time (a
    // day of 23 or 25 hours).
    std::tm next = today;
    next.tm_mday += 1;
    next.tm_hour = 0;
    next.tm_min = 0;
    next.tm_sec = 0;
    next.tm_isdst = -1;
    std::time_t at = std::mktime(&next);
    if (at == static_cast<std::time_t>(-1) || at <= now)
        at = now + 60;
    // In a zone whose clocks skip midnight itself mktime may answer an hour early, on the
    // old day: go on in small steps to the first moment of the new one.
    for (int step = 0; step < 4 * 26; ++step) {
        std::tm local{};
        if (!localtime_r(&at, &local))
            break;
        if (local.tm_yday != today.tm_yday || local.tm_year != today.tm_year)
            break;
        at += 15 * 60;
    }
    return at;
}
