#include "services/day_watch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr const char* kZoneFile = "localtime";

} // namespace

struct DayWatch::Impl {
    std::function<void()> woke;
    NextWake next;
    int timer = -1;
    int zone = -1;
    std::unique_ptr<QSocketNotifier> timer_notifier;
    std::unique_ptr<QSocketNotifier> zone_notifier;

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

    void ZoneEvents() {
        alignas(inotify_event) char buffer[4096];
        bool zone_changed = false;
        for (;;) {
            const ssize_t n = read(zone, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::strcmp(event->name, kZoneFile) == 0)
                    zone_changed = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (zone_changed)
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
    impl_->zone = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl_->zone >= 0 &&
        inotify_add_watch(impl_->zone, zone_dir,
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ONLYDIR) >= 0) {
        impl_->zone_notifier =
            std::make_unique<QSocketNotifier>(impl_->zone, QSocketNotifier::Read);
        QObject::connect(impl_->zone_notifier.get(), &QSocketNotifier::activated,
                         [impl = impl_.get()] { impl->ZoneEvents(); });
    }
}

DayWatch::~DayWatch() {
    impl_->timer_notifier.reset();
    impl_->zone_notifier.reset();
    if (impl_->timer >= 0)
        close(impl_->timer);
    if (impl_->zone >= 0)
        close(impl_->zone);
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
