#pragma once

// The Qt side of the framework, shared by its own sources only: text conversion, the dialog
// font and its units, and the pictures of the resources.

#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QRect>
#include <QSize>
#include <QString>
#include <QValidator>

#include <functional>

#include <string>
#include <string_view>

class QWidget;
struct DialogTemplate;

// cp1252 bytes to what Qt shows, and back. Characters cp1252 cannot hold are dropped; the
// edits keep them out in the first place.
QString ToQt(std::string_view cp1252);
std::string FromQt(const QString& text);

// Whether an edit takes the text: no characters cp1252 cannot hold, no control characters.
bool EditTakes(const QString& text);

// Refuses input with characters cp1252 cannot hold or control characters; upper-cases when
// asked to.
class Cp1252Validator : public QValidator {
public:
    Cp1252Validator(QObject* parent, bool upper_case) : QValidator(parent), upper_(upper_case) {}
    State validate(QString& input, int& pos) const override;

private:
    bool upper_;
};

// A dialog's font and its base units: a horizontal dialog unit is a quarter of base_x, a
// vertical one an eighth of base_y.
struct DialogMetrics {
    QFont font;
    int base_x = 0;
    int base_y = 0;
    int ToPixelsX(int du) const { return (du * base_x + 2) / 4; }
    int ToPixelsY(int du) const { return (du * base_y + 4) / 8; }
    QRect ToPixels(int x, int y, int cx, int cy) const;
};

// The desktop font size the dialog fonts are set for: at it, a dialog's font is one point
// more than its template asks for.
inline constexpr double kDesktopStandardPoints = 9.0;

// The font stands in for the template's: the desktop's family at one point more than the
// template asks for, as the old bitmap face looked larger than its size, and grown or shrunk
// with the desktop's general font from its standard size. Given a room, a dialog that would
// not fit in it gets a smaller font, so that it still fits whole.
DialogMetrics MetricsFor(const DialogTemplate& dialog, QSize room = QSize());
// The average width of the 52 letters of the font, rounded, in pixels.
int AverageLetterWidth(const QFont& font);

// Makes the embedded resources available (a static library must register them itself).
void EnsureResources();
// The picture resources/images/<name>.svg, drawn by the SVG renderer; null when there is none.
QIcon LoadImage(const QString& name);

// The answer (IDOK, IDCANCEL, IDYES, IDNO) that a message-box button stands for; 0 for
// any other button.
int AnswerOf(QMessageBox::StandardButton button);

// Runs then once, the first time the window system has put its frame (title bar, border)
// around the shown window: it tells of it only after the window is shown, by moving or
// painting it, and the frame is known when the outer size first differs from the inner one.
// With until_hidden, a window hidden before that stops the watch.
void WhenFramed(QWidget* window, std::function<void()> then, bool until_hidden);
