#include "shell/quillane.h"

#include "dialogs/init_dlg.h"
#include "events/events.h"
#include "holidays/holidays.h"
#include "platform/atomic_file.h"
#include "platform/sound/sound.h"
#include "shell/main_frame.h"
#include "shell/startup_load.h"

TquillaneApp::TquillaneApp() : TApplication("Quillane") {}

TquillaneApp::~TquillaneApp() = default;

long TquillaneApp::DayKey(TDate day) {
    const long year = static_cast<long>(day.Year());
    return (year - 1900) * 1000 + (day - TDate(1, 1, static_cast<unsigned>(year)));
}

void TquillaneApp::InitApplication() {
    StartupData data = LoadStartupData();
    eventsfile = std::move(data.eventsfile);
    events = std::move(data.events);
    H = std::move(data.H);
    ConfigData = data.ConfigData;
    old_date_check = DayKey(TDate());
    if (ConfigData.SoundEnabled) {
        SoundPlayed = 0;
        GetTime(&lcltime);
        initTimeLow = lcltime.ti_hund;
        initTimeHigh = static_cast<std::uint16_t>((lcltime.ti_hund + 40) % 100);
        // Ready by the time the sound is due.
        OpenSoundDevice();
    } else {
        SoundPlayed = 1;
    }
}

void TquillaneApp::Read_ini() {
    ::Read_ini(&ConfigData);
}

void TquillaneApp::InitMainWindow() {
    ComputeDueItems(events.get(), H.get(), 0);
    FillInitBuffer();
    mainwin = new TInitDlg("INIT_DIALOG", events.get(), &initdata, H.get(), &ConfigData);
    auto* frame = new TMainFrame(nullptr, "Quillane - Main Window", mainwin);
    SetMainWindow(frame);
    frame->SetIconResource("QUILLANE_ICON");
    frame->SetMenuResource("MainMenu");
}

bool TquillaneApp::IdleAction(long idleCount) {
    TApplication::IdleAction(idleCount);
    const long cur_date_check = DayKey(TDate());
    if (cur_date_check != old_date_check) {
        if (mainwin)
            mainwin->SendMessage(TInitDlg::kDateChangedMessage, 0, 0);
        old_date_check = cur_date_check;
    }
    if (SoundPlayed == 0 && ConfigData.SoundEnabled) {
        GetTime(&lcltime);
        if (SoundDue(initTimeLow, initTimeHigh, lcltime.ti_hund)) {
            // One attempt, heard or not: a file that cannot be played is only reported by
            // the test in the options.
            sndPlaySound(ConfigData.SoundFile, SND_ASYNC | SND_NODEFAULT);
            SoundPlayed = 1;
        }
    }
    // Called again soon only while the sound waits. After that the loop sleeps until a
    // message comes or the date may have changed, and this runs again then.
    return SoundPlayed == 0 && ConfigData.SoundEnabled != 0;
}

void TquillaneApp::FillInitBuffer() {
    FillInitTransfer(*events, *H, &initdata);
}

int OwlMain(int, char*[]) {
    IgnoreFileSizeSignal();
    TquillaneApp app;
    return app.Run();
}
