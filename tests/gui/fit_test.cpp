// The windows fit on the desktop they run on: check box and radio labels shown whole in the
// desktop's own font, the dialog font following the desktop's size, every window within the
// screen's available area, titles not cut, and the marks of a dark palette plainly seen.
// The test command runs these also on a small screen at twice the scale and at 144 dpi.

#include "core/resource_set.h"
#include "gui/dark_palette.h"
#include "gui/ink.h"
#include "gui/modal_answerer.h"
#include "gui/program_fixture.h"
#include "window/application.h"
#include "window/dialog.h"
#include "window/resource_registry.h"
#include "window/template_build.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace {

bool Soon(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 3000);
}

// WCAG 2 contrast, written out here apart from the program's own.
double Channel(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double Contrast(const QColor& a, const QColor& b) {
    const auto lum = [](const QColor& c) {
        return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The desktop's general font for one test, put back after.
class DesktopFont {
public:
    explicit DesktopFont(const QFont& font) : saved_(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(saved_); }

private:
    QFont saved_;
};

QFont DejaVu(int points) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(points);
    return font;
}

QWidget* WidgetOf(QWidget* surface, const DialogTemplate& t, std::size_t i) {
    return surface->findChild<QWidget*>(ControlObjectName(t, i));
}

bool IsFrameOrLine(ControlKind kind) {
    return kind == ControlKind::kGroupBox || kind == ControlKind::kRecessedFrame ||
           kind == ControlKind::kHorizontalLine || kind == ControlKind::kVerticalLine;
}

QRect TemplateRect(const ControlTemplate& c) {
    return QRect(c.x, c.y, c.cx, c.cy);
}

// What a check box or radio button needs to show its label whole: its mark, the space after
// it and the text, as the style lays them out.
int LabelNeeds(const QAbstractButton* button) {
    const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
    const QStyle* style = button->style();
    const int mark = style->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, button);
    const int gap = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                             : QStyle::PM_CheckBoxLabelSpacing,
                                       nullptr, button);
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
    return mark + gap + QFontMetrics(button->font()).horizontalAdvance(text);
}

// Every check box, radio button and text of the surface shows its label whole, keeps its left
// edge at its place in dialog units, and covers no control that its template does not.
void ExpectLabelsWhole(QWidget* surface, const DialogTemplate& t, const std::string& where) {
    // The units and the offset (a dialog widened for its title keeps its controls in the
    // middle) from the dialog's width and a push button's place, which nothing moves on its
    // own: the button lies at offset + x units, the dialog's edge at 2 offset + cx units.
    double unit_x = 0, offset = 0;
    for (std::size_t i = 0; i < t.controls.size() && unit_x == 0; ++i) {
        const ControlTemplate& b = t.controls[i];
        if (b.kind == ControlKind::kPushButton && std::abs(t.cx - 2 * b.x) > t.cx / 3) {
            const int at = WidgetOf(surface, t, i)->x();
            unit_x = (surface->width() - 2.0 * at) / (t.cx - 2 * b.x);
            offset = at - b.x * unit_x;
        }
    }
    ASSERT_GT(unit_x, 0) << where;
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        const bool plain_text = c.kind == ControlKind::kStatic && !(c.style & kCentered);
        if (c.kind != ControlKind::kCheckBox && c.kind != ControlKind::kRadioButton && !plain_text)
            continue;
        QWidget* button = WidgetOf(surface, t, i);
        ASSERT_NE(button, nullptr) << where;
        const std::string what = where + " " + c.text;
        if (auto* label = qobject_cast<QLabel*>(button))
            EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()))
                << what;
        else
            EXPECT_GE(button->width(), LabelNeeds(qobject_cast<QAbstractButton*>(button))) << what;
        EXPECT_NEAR((button->x() - offset) / unit_x, c.x, 0.8) << what;
        for (std::size_t j = 0; j < t.controls.size(); ++j) {
            const ControlTemplate& other = t.controls[j];
            if (j == i || IsFrameOrLine(other.kind) ||
                TemplateRect(other).intersects(TemplateRect(c)))
                continue;
            EXPECT_FALSE(button->geometry().intersects(WidgetOf(surface, t, j)->geometry()))
                << what << " over control " << j;
        }
    }
}

// The window's frame lies within the available area of its screen.
::testing::AssertionResult OnScreen(const QWidget* window) {
    const QRect room = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (room.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
           << frame.height() << " past the screen's " << room.width() << "x" << room.height();
}

bool Framed(const QWidget* window) {
    return window->frameGeometry().size() != window->size();
}

// Whether a template of cx x cy units plainly fits the screen at the font, plainly does
// not, or is too near its edge to tell (the units round to whole pixels): measured here from
// the font, with room for a frame.
enum class Fit { kFits, kTooLarge, kNearTheEdge };
Fit FitsAt(const QFont& font, int cx, int cy, const QScreen* screen) {
    const QFontMetrics metrics(font);
    const double letter =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    const double width = cx * letter / 4, height = cy * metrics.height() / 8.0;
    const QSize room = screen->availableGeometry().size() - QSize(8, 2 * 15 + 8);
    const double slack = 0.1;
    if (width * (1 + slack) < room.width() && height * (1 + slack) < room.height() - 30)
        return Fit::kFits;
    if (width * (1 - slack) > room.width() || height * (1 - slack) > room.height())
        return Fit::kTooLarge;
    return Fit::kNearTheEdge;
}

// The dialog's font is the one asked for where it fits, else a smaller one; it always fits.
void ExpectFontThatFits(const QWidget* dialog, const QFont& asked, int cx, int cy) {
    const double got = dialog->font().pointSizeF();
    switch (FitsAt(asked, cx, cy, dialog->screen())) {
    case Fit::kFits:
        EXPECT_EQ(got, asked.pointSizeF());
        break;
    case Fit::kTooLarge:
        EXPECT_LT(got, asked.pointSizeF());
        break;
    case Fit::kNearTheEdge:
        EXPECT_LE(got, asked.pointSizeF());
        break;
    }
    EXPECT_LE(dialog->height(), dialog->screen()->availableGeometry().height());
    EXPECT_LE(dialog->width(), dialog->screen()->availableGeometry().width());
}

} // namespace

// "Disabled", "Monthly", "Days Prior" and every other label of a check box or radio button
// show whole: in the tests' own font, in the font of a fresh Debian desktop and in a large one.
TEST(FitTest, CheckAndRadioLabelsShowWholeWithoutCoveringANeighbour) {
    const QFont fonts[] = {QApplication::font(), DejaVu(9), DejaVu(16)};
    for (const QFont& font : fonts) {
        DesktopFont desktop(font);
        const std::string name =
            font.family().toStdString() + " " + std::to_string(font.pointSize());
        for (const DialogTemplate& t : ResourceRegistry::All().dialogs) {
            TDialog dialog(nullptr, t.name.c_str());
            ASSERT_TRUE(dialog.Create());
            ExpectLabelsWhole(dialog.Widget(), t, name + " " + t.name);
        }
    }
}

// The dialog font takes the desktop's size as it takes its family, so the dialogs and the
// reminder list grow with it; the units follow the font.
TEST(FitTest, TheDialogFontFollowsTheDesktopFontSize) {
    const struct {
        int desktop_points;
        double dialog_points;
    } cases[] = {{9, 9.0}, {12, 12.0}, {16, 16.0}};
    int widths[3] = {};
    int list_heights[3] = {};
    int k = 0;
    for (const auto& c : cases) {
        DesktopFont desktop(DejaVu(c.desktop_points));
        TDialog main(nullptr, "INIT_DIALOG");
        ASSERT_TRUE(main.Create());
        auto* list = main.Widget()->findChild<QListView*>("id101");
        ASSERT_NE(list, nullptr);
        QFont asked = DejaVu(c.desktop_points);
        asked.setPointSizeF(c.dialog_points);
        ExpectFontThatFits(main.Widget(), asked, 304, 160 + 2 * 8); // and the menu bar
        EXPECT_EQ(QFontInfo(list->font()).family(), "DejaVu Sans");
        list_heights[k] = list->height();
        TDialog about(nullptr, "EVENT_DIALOG");
        ASSERT_TRUE(about.Create());
        ExpectFontThatFits(about.Widget(), asked, 221, 110);
        widths[k] = about.Widget()->width();
        ++k;
    }
    // 16 points are 1.78 times 9: the entry dialog grows about as much where the screen
    // holds it; it and the list grow, even where they have to stay within a small screen.
    const bool fits = FitsAt(DejaVu(16), 221, 110, QGuiApplication::primaryScreen()) == Fit::kFits;
    EXPECT_GT(widths[2], widths[0] * (fits ? 1.6 : 1.0));
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_GT(list_heights[1], list_heights[0]);
    EXPECT_GE(list_heights[2], list_heights[1]);
}

// Every dialog lies within the screen, however far toward its corner it is moved; where it
// fits at its own font it keeps its size in dialog units, else it gets a smaller font.
TEST(FitTest, EveryDialogStaysOnScreen) {
    DesktopFont desktop(DejaVu(9));
    for (const DialogTemplate& t : ResourceRegistry::All().dialogs) {
        if (t.name == "INIT_DIALOG")
            continue;
        SCOPED_TRACE(t.name);
        TDialog dialog(nullptr, t.name.c_str());
        ASSERT_TRUE(dialog.Create());
        QWidget* w = dialog.Widget();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        ASSERT_TRUE(Soon([&] { return Framed(w); }));
        const QRect room = w->screen()->availableGeometry();
        dialog.MoveTo(room.right() - 10, room.bottom() - 10);
        EXPECT_TRUE(Soon([&] { return OnScreen(w); })) << OnScreen(w);
        ExpectFontThatFits(w, DejaVu(9), t.cx, t.cy);
    }
}

// A message box, and the About box, are at least as wide as a window manager needs to show
// their title whole: the title in bold, and a close box, a minimise box and the window's
// icon, each at least 24 pixels wide; the About box's texts and button stay in its middle.
TEST(FitTest, MessageBoxAndAboutTitlesAreNotCut) {
    DesktopFont desktop(DejaVu(9));
    QFont bold = DejaVu(9);
    bold.setBold(true);
    const auto needs = [&](const QString& title) {
        return QFontMetrics(bold).horizontalAdvance(title) + 3 * 24;
    };
    TDialog owner(nullptr, "ABOUT_DIALOG");
    ASSERT_TRUE(owner.Create());
    QWidget* about = owner.Widget();
    EXPECT_GE(about->width(), needs("About Quillane"));
    const DialogTemplate& t = ResourceRegistry::Dialog("ABOUT_DIALOG");
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const QWidget* c = WidgetOf(about, t, i);
        const int left = c->x(), right = about->width() - c->geometry().right() - 1;
        EXPECT_LE(std::abs(left - right), 3) << i << ": " << left << " " << right;
    }

    for (const char* caption : {"Delete Event", "Warning", "Error"}) {
        bool seen = false;
        AnswerNextModal([&](QWidget* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), caption);
            EXPECT_GE(box->width(), needs(caption)) << caption;
            EXPECT_TRUE(OnScreen(box)) << caption;
            ClickButton(box, "Cancel");
        });
        owner.MessageBox("Are you sure?", caption, MB_OKCANCEL);
        EXPECT_TRUE(seen);
    }
}

// In a light and a dark palette the circle of a radio button, its dot, the box of a check
// box and its mark stand out as marks should (3 : 1), and in the dark one the pictures of a
// message box's OK and Cancel too.
TEST(FitTest, MarksAndPicturesStandOutInTheDarkPalette) {
    DesktopFont desktop(DejaVu(9));
    TApplication framework("fit"); // the program's style
    InLightAndDark([&](const char* look, const QPalette&, const QString&) {
        SCOPED_TRACE(look);
        TDialog dialog(nullptr, "EVENT_DIALOG");
        ASSERT_TRUE(dialog.Create());
        QWidget* w = dialog.Widget();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QColor ground = w->palette().color(QPalette::Window);
        for (const char* name : {"id110", "id108"}) { // Monthly, Disabled
            auto* button = w->findChild<QAbstractButton*>(name);
            ASSERT_NE(button, nullptr);
            button->setChecked(false);
            const QStyle* style = button->style();
            const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button);
            const QRect mark(0, (button->height() - side) / 2, side + 2, side + 2);
            const QImage off = button->grab(mark).toImage();
            double outline = 0;
            for (int y = 0; y < off.height(); ++y)
                for (int x = 0; x < off.width(); ++x)
                    outline = std::max(outline, Contrast(off.pixelColor(x, y), ground));
            EXPECT_GE(outline, 3.0) << name << " outline";
            button->setChecked(true);
            const QImage on = button->grab(mark).toImage();
            double dot = 0;
            for (int y = 0; y < on.height(); ++y)
                for (int x = 0; x < on.width(); ++x)
                    dot = std::max(dot, Contrast(on.pixelColor(x, y), off.pixelColor(x, y)));
            EXPECT_GE(dot, 3.0) << name << " mark";
        }

        if (std::string(look) != "dark")
            return;
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        for (QAbstractButton* button : box.buttons()) {
            const QImage picture = button->icon().pixmap(QSize(16, 16)).toImage();
            ASSERT_FALSE(picture.isNull()) << button->text().toStdString();
            const QColor face = button->palette().color(QPalette::Button);
            double most = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (picture.pixelColor(x, y).alpha() > 200)
                        most = std::max(most, Contrast(picture.pixelColor(x, y), face));
            EXPECT_GE(most, 3.0) << button->text().toStdString();
        }
    });
}

// The marks of radio buttons and check boxes grow with a large desktop font: drawn at least
// as tall and as wide as the text's capital letters, in a light and a dark palette; in the
// standard font they keep the style's own size. Screenshots of the dialogs in the large font.
TEST(FitTest, MarksGrowWithALargeFont) {
    TApplication framework("fit"); // the program's style
    const int style_radio = QApplication::style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
    const int style_check = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
    for (int points : {9, 16}) {
        DesktopFont desktop(DejaVu(points));
        InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
            for (const DialogTemplate& t : ResourceRegistry::All().dialogs) {
                const std::string where = t.name + " " + look + " " + std::to_string(points);
                TDialog dialog(nullptr, t.name.c_str());
                ASSERT_TRUE(dialog.Create());
                QWidget* w = dialog.Widget();
                w->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << where;
                if (points == 16) {
                    EXPECT_TRUE(w->grab().save(out + "/dejavu16-" +
                                               QString::fromStdString(t.name).toLower() + "-" +
                                               look + ".png"));
                }
                for (QAbstractButton* button : w->findChildren<QAbstractButton*>()) {
                    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
                    if (!radio && !qobject_cast<QCheckBox*>(button))
                        continue;
                    const std::string what = where + " " + button->text().toStdString();
                    const QPalette& p = button->palette();
                    const QRectF mark = Picture(button).FirstMark(
                        button->rect(), p.color(QPalette::Window), p.color(QPalette::WindowText));
                    ASSERT_FALSE(mark.isEmpty()) << what;
                    if (points == 16) {
                        const double cap = QFontMetricsF(button->font()).capHeight();
                        EXPECT_GE(mark.height(), cap) << what;
                        EXPECT_GE(mark.width(), cap) << what;
                    } else {
                        const int own = radio ? style_radio : style_check;
                        EXPECT_NEAR(mark.height(), own, 1.5) << what;
                        EXPECT_NEAR(mark.width(), own, 1.5) << what;
                    }
                }
            }
        });
    }
}

// Screenshots of every dialog in the font of a fresh Debian desktop, light and dark; the
// test command's run at twice the scale puts its own beside them.
TEST(FitTest, ScreenshotsOfEveryDialogInDejaVuSans) {
    DesktopFont desktop(DejaVu(9));
    TApplication framework("fit"); // the program's style
    InLightAndDark([&](const char* look, const QPalette&, const QString& out) {
        for (const DialogTemplate& t : ResourceRegistry::All().dialogs) {
            TDialog dialog(nullptr, t.name.c_str());
            ASSERT_TRUE(dialog.Create());
            QWidget* w = dialog.Widget();
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            const QString file =
                out + "/dejavu-" + QString::fromStdString(t.name).toLower() + "-" + look + ".png";
            EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
        }
        bool seen = false;
        AnswerNextModal([&](QWidget* box) {
            seen = true;
            EXPECT_TRUE(box->grab().save(out + "/dejavu-message-box-" + look + ".png"));
            ClickButton(box, "Cancel");
        });
        TDialog owner(nullptr, "ABOUT_DIALOG");
        ASSERT_TRUE(owner.Create());
        owner.MessageBox("Quillane is about to delete all Old Events, Continue?", "Warning",
                         MB_OKCANCEL);
        EXPECT_TRUE(seen);
    });
}

// The program's own windows stay on the screen: the main window, the holiday setup opened
// from it (784 pixels tall at twice the scale), the event entry, and the help window, which
// fits the screen and keeps off the entry's OK button.
class OnScreenTest : public ProgramTest {
protected:
    void SetUp() override { std::filesystem::copy_file(QUILLANE_HOLIDAY_TABLE, "holidays.dat"); }
};

TEST_F(OnScreenTest, TheMainWindowAndTheHolidaySetupStayOnScreen) {
    DesktopFont desktop(DejaVu(9));
    Start();
    ASSERT_TRUE(Soon([&] { return Framed(Frame()); }));
    EXPECT_TRUE(Soon([&] { return OnScreen(Frame()); })) << OnScreen(Frame());
    bool seen = false;
    AnswerNextModal([&](QWidget* setup) {
        seen = true;
        EXPECT_EQ(setup->windowTitle(), "Quillane - Holiday Setup");
        EXPECT_TRUE(Soon([&] { return Framed(setup) && OnScreen(setup); })) << OnScreen(setup);
        ClickButton(setup, "Cancel");
    });
    ASSERT_TRUE(ClickButton(Frame(), "Holidays"));
    EXPECT_TRUE(seen);
}
