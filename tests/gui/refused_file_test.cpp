// A data file far larger than any the program writes, found at start or dropped into the
// folder while the window is open: told once, never read, never replaced.

#include "dialogs/common_commands.h"
#include "events/events.h"
#include "gui/list_rows.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "gui/spin.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QListView>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using R = Event::Recurrence;

std::string Birthdays(std::initializer_list<const char*> names) {
    Events list;
    unsigned day = 16;
    for (const char* name : names)
        list.Add(MakeEvent(R::kYearly, day++, 3, 1960, 14, name, "Birthday"));
    return EventsFile("events.dat").Encode(list);
}

// A file of size bytes that takes no room on the disk (a hole), made beside path and
// renamed over it as another program would.
void DropSparseFile(const std::string& path, off_t size) {
    const std::string copy = path + ".incoming";
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    ASSERT_EQ(::rename(copy.c_str(), path.c_str()), 0);
}

class RefusedFileTest : public ProgramTest {
protected:
    QStringList Lines() const {
        return RowTexts(Window()->Widget()->findChild<QListView*>("id101"));
    }
    bool Shows(const QString& text) const { return Lines().join("\n").contains(text); }
};

constexpr char kTooLarge[] = "events.dat is larger than any file Quillane writes, so Quillane "
                             "does not read it and leaves it as it is.";

TEST_F(RefusedFileTest, AHugeEventsFileAtStartIsToldAndLeftAsItIs) {
    const off_t gigabyte = off_t{1} << 30;
    DropSparseFile("events.dat", gigabyte);
    MessageBoxSeen told;
    AnswerNextMessageBox(IDOK, &told);
    Start();
    Spin(50);
    EXPECT_EQ(told.text, kTooLarge);
    EXPECT_EQ(told.caption, "Quillane");
    EXPECT_EQ(app->events->GetItemsInContainer(), 0);
    EXPECT_EQ(static_cast<off_t>(fs::file_size("events.dat")), gigabyte);
    // A save is refused with the reason, and the file stays.
    MessageBoxSeen error;
    AnswerNextMessageBox(IDOK, &error);
    EXPECT_FALSE(SaveEvents(Window(), app->events.get()));
    EXPECT_EQ(error.text, "Problem writing to file : events.dat  It is larger than any file "
                          "Quillane writes, so it is left as it was.");
    EXPECT_EQ(static_cast<off_t>(fs::file_size("events.dat")), gigabyte);
}

TEST_F(RefusedFileTest, AHugeEventsFileDroppedUnderTheWindowIsToldOnceAndTheListKept) {
    WriteBytes("events.dat", Birthdays({"Anna", "Bert"}));
    Start();
    ASSERT_TRUE(Shows("Anna"));
    MessageBoxSeen told;
    AnswerNextMessageBox(IDOK, &told);
    const off_t size = off_t{150} << 20;
    DropSparseFile("events.dat", size);
    QElapsedTimer clock;
    clock.start();
    while (told.text.empty() && clock.elapsed() < 3000)
        Spin(5);
    EXPECT_EQ(told.text, kTooLarge);
    std::printf("a 150 MB events.dat dropped under the window: told after %lld ms\n",
                static_cast<long long>(clock.elapsed()));
    EXPECT_TRUE(Shows("Anna"));
    EXPECT_TRUE(Shows("Bert"));
    // Told once: another look at the folder (the same file touched again) says nothing more.
    ASSERT_EQ(::truncate("events.dat", size), 0);
    Spin(600);
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(static_cast<off_t>(fs::file_size("events.dat")), size);

    // A file of the right size again is read.
    WriteBytes("events.dat.incoming", Birthdays({"Carl"}));
    ASSERT_EQ(::rename("events.dat.incoming", "events.dat"), 0);
    clock.restart();
    while (!Shows("Carl") && clock.elapsed() < 3000)
        Spin(5);
    EXPECT_TRUE(Shows("Carl"));
    EXPECT_FALSE(Shows("Anna"));
}

} // namespace
