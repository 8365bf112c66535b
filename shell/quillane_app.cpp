#include "shell/quillane.h"

#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "shell/main_frame.h"

TquillaneApp::TquillaneApp() : TApplication("Quillane") {}

TquillaneApp::~TquillaneApp() = default;

long TquillaneApp::DayKey(TDate day) {
    const long year = static_cast<long>(day.Year());
    return (year - 1900) * 1000 + (day - TDate(1, 1, static_cast<unsigned>(year)));
}

void TquillaneApp::InitApplication() {
    owned_file_ = std::make_unique<EventsFile>("events.dat");
    owned_events_ = std::make_unique<Events>();
    eventsfile = owned_file_.get();
    events = owned_events_.get();
    events->SetFile(eventsfile);
    eventsfile->ReadFile(events);

    owned_holidays_ = std::make_unique<HolidayClass>();
    H = owned_holidays_.get();

    Read_ini();
    old_date_check = DayKey(TDate());
    // The start-up sound is not played yet: nothing is pending.
    SoundPlayed = 1;
}

void TquillaneApp::Read_ini() {
    ::Read_ini(&ConfigData);
}

void TquillaneApp::InitMainWindow() {
    CheckDates(events, 0);
    H->CheckDates(0);
    FillInitBuffer();
    mainwin = new TInitDlg("INIT_DIALOG", events, &initdata, H, &ConfigData);
    auto* frame = new TMainFrame(nullptr, "Quillane - Main Window", mainwin);
    SetMainWindow(frame);
    frame->SetIconResource("QUILLANE_ICON");
    frame->SetMenuResource("MainMenu");
}

bool TquillaneApp::IdleAction(long idleCount) {
    return TApplication::IdleAction(idleCount);
}

void TquillaneApp::FillInitBuffer() {
    FillInitTransfer(*events, *H, &initdata);
}

int OwlMain(int, char*[]) {
    TquillaneApp app;
    return app.Run();
}
