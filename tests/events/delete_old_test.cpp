/*
 * Checks that DeleteOld removes one-time events dated before today, returns how many it removed
 * and leaves the others in their order. Each test fixes today, fills a list and compares the names
 * that remain.
 */
#include "events/events.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using R = Event::Recurrence;

std::vector<std::string> Names(const Events& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.emplace_back(e->name);
    return out;
}

TEST(DeleteOld, RemovesOneTimeEventsBeforeTodayKeepingTheOrder) {
    FixedToday today(15, 3, 1995);
    Events list;
    list.Add(MakeEvent(R::kOnce, 1, 1, 1990, 14, "a", "x"));
    list.Add(MakeEvent(R::kYearly, 2, 2, 1960, 14, "b", "x"));
    list.Add(MakeEvent(R::kOnce, 3, 3, 1991, 14, "c", "x"));
    list.Add(MakeEvent(R::kOnce, 31, 12, 1996, 14, "d", "x"));
    EXPECT_EQ(DeleteOld(&list), 2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "d"}));
}

// Five events go. The one without a year counts as 1900, and 31 April 2030 is an invalid date,
// which sorts before any valid one. Being disabled protects nothing, while today's event stays.
TEST(DeleteOld, WhatCountsAsOld) {
    FixedToday today(15, 3, 1995);
    Events list;
    list.Add(MakeEvent(R::kOnce, 14, 3, 1995, 14, "yesterday", "x"));
    // Two old events stand side by side here, so a removal that skipped the element moved into the
    // gap would leave one behind.
    list.Add(MakeEvent(R::kOnce, 13, 3, 1995, 14, "before yesterday", "x"));
    list.Add(MakeEvent(R::kOnce, 15, 3, 1995, 14, "today", "x"));
    list.Add(MakeEvent(R::kOnce, 16, 3, 1995, 14, "tomorrow", "x"));
    list.Add(MakeEvent(R::kOnce, 1, 6, 1994, 14, "disabled last year", "x"));
    list[4]->disable = 1;
    list.Add(MakeEvent(R::kOnce, 1, 6, 0, 14, "no year", "x"));
    list.Add(MakeEvent(R::kOnce, 31, 4, 2030, 14, "impossible date", "x"));
    list.Add(MakeEvent(R::kYearly, 1, 1, 1960, 14, "yearly", "x"));
    list.Add(MakeEvent(R::kMonthly, 1, 1, 1990, 14, "monthly", "x"));
    auto once_two = MakeEvent(R::kNone, 1, 1, 1990, 14, "once is 2", "x");
    // Only a flag of exactly 1 marks an event for deletion; a value of 2 leaves it in the list
    // despite its 1990 date.
    once_two->once = 2;
    list.Add(std::move(once_two));
    EXPECT_EQ(DeleteOld(&list), 5);
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"today", "tomorrow", "yearly", "monthly", "once is 2"}));
    EXPECT_EQ(DeleteOld(&list), 0);
    Events empty;
    EXPECT_EQ(DeleteOld(&empty), 0);
}

} // namespace
