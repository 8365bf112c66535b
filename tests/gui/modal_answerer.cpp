/*
 * Keeps a first-in, first-out queue of callbacks and one repeating timer that hands a newly shown
 * modal window to the callback at the front. The timer fires from the event loop, also a nested
 * one, so a callback is queued before the call that opens its window. Message box answers are
 * callbacks in the same queue.
 */
#include "gui/modal_answerer.h"

#include "window/qt_support.h"
#include "window/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>

namespace {

// Marks a window already taken: it stays the active modal one until closed, and the next tick
// would spend another answer on it.
const char kAnswered[] = "quillane_answered";

std::deque<std::function<void(QWidget*)>>& Queue() {
    static std::deque<std::function<void(QWidget*)>> queue;
    return queue;
}

int& PollInterval() {
    static int ms = 5;
    return ms;
}

// Polls for the next modal window; a poll instead of a hook sees message boxes and dialogs
// alike, however they were opened.
QTimer* Poller() {
    // Turns null when the application deletes its timer, so a later application gets a new one.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(PollInterval());
        QObject::connect(timer, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property(kAnswered).toBool() ||
                Queue().empty())
                return;
            modal->setProperty(kAnswered, true);
            auto act = std::move(Queue().front());
            Queue().pop_front();
            // Stopped before act runs: act may queue an answer for a box its click opens, and
            // stopping afterwards would undo that start.
            if (Queue().empty())
                timer->stop();
            act(modal);
        });
    }
    return timer;
}

} // namespace

void AnswerNextModal(std::function<void(QWidget*)> act) {
    Queue().push_back(std::move(act));
    Poller()->start();
}

namespace {
// seen is filled only when the box is answered, so it has to live until then.
std::function<void(QWidget*)> MessageBoxAnswer(int answer, MessageBoxSeen* seen) {
    return [answer, seen](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) {
            window->close();
            return;
        }
        if (seen) {
            seen->shown = true;
            seen->text = box->text().toStdString();
            seen->caption = box->windowTitle().toStdString();
            seen->answers.clear();
            for (QAbstractButton* b : box->buttons())
                seen->answers.push_back(AnswerOf(box->standardButton(b)));
            std::sort(seen->answers.begin(), seen->answers.end());
            seen->has_icon = box->icon() != QMessageBox::NoIcon || !box->iconPixmap().isNull();
        }
        for (QAbstractButton* b : box->buttons())
            if (AnswerOf(box->standardButton(b)) == answer) {
                b->click();
                return;
            }
        // No such button, as with IDYES for a box offering only OK: rejecting still ends the box.
        box->reject();
    };
}
} // namespace

void AnswerNextMessageBox(int answer, MessageBoxSeen* seen) {
    AnswerNextModal(MessageBoxAnswer(answer, seen));
}

void AnswerNextMessageBox(int answer, std::string* text_seen, std::string* caption_seen) {
    auto seen = std::make_shared<MessageBoxSeen>();
    // The lambda shares ownership of seen because the inner act holds only a bare pointer to it.
    AnswerNextModal([act = MessageBoxAnswer(answer, seen.get()), seen, text_seen,
                     caption_seen](QWidget* window) {
        act(window);
        if (text_seen)
            *text_seen = seen->text;
        if (caption_seen)
            *caption_seen = seen->caption;
    });
}

bool ClickButton(QWidget* window, const QString& text) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        QString label = b->text();
        label.remove(QLatin1Char('&'));
        if (label == text && b->isEnabled()) {
            b->click();
            return true;
        }
    }
    return false;
}

void SetModalPollInterval(int ms) {
    // Kept as well for a timer created later, which reads its interval from here.
    PollInterval() = ms;
    Poller()->setInterval(ms);
}

int PendingModalAnswers() {
    return static_cast<int>(Queue().size());
}

void ClearModalAnswers() {
    Queue().clear();
    Poller()->stop();
}
