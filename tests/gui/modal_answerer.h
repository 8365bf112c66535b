#pragma once

// For tests: answers the modal dialogs and message boxes that a command opens, in the order
// they open, so that a test can drive a whole command through the real windows.

#include <functional>
#include <string>
#include <vector>

class QWidget;
class QString;

// When the next modal window (dialog or message box) is shown, runs act on it. Calls queue
// up: each answers the next window that opens.
void AnswerNextModal(std::function<void(QWidget*)> act);

// What a message box showed.
struct MessageBoxSeen {
    bool shown = false;        // a message box was answered (not another kind of window)
    std::string text, caption; // UTF-8
    std::vector<int> answers;  // the buttons it offered, as IDOK..IDNO, ascending
    bool has_icon = false;
};

// Answers the next modal window, which must be a message box, with IDOK, IDCANCEL, IDYES or
// IDNO. A window of another kind is cancelled and seen->shown stays false.
void AnswerNextMessageBox(int answer, MessageBoxSeen* seen = nullptr);
void AnswerNextMessageBox(int answer, std::string* text_seen, std::string* caption_seen);

// Clicks the enabled button of the window whose text (mnemonic marks ignored) is text.
bool ClickButton(QWidget* window, const QString& text);

// How often, in milliseconds, the next modal window is looked for (5 unless set). 0 looks at
// every pass of the event loop, so that a benchmark waits for no poll.
void SetModalPollInterval(int ms);

// Answers not yet used; and dropping them (between tests).
int PendingModalAnswers();
void ClearModalAnswers();
