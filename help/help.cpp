#include "help/help.h"

#include "core/regular_file.h"
#include "help/help_file.h"
#include "window/accessible_controls.h"
#include "window/accessible_document.h"
#include "window/dialog_look.h"
#include "window/screen_fit.h"
#include "window/window.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kIndexKey = QStringLiteral("index");
const QString kUsingHelpKey = QStringLiteral("using-help");

// A place in the help: a file as it was asked for and a topic key.
struct Place {
    QString file;
    QString key;
};

QString Escaped(const QString& text) {
    // Markdown's own characters in a file name or path show as they are.
    QString out;
    for (QChar c : text) {
        if (QStringLiteral("\\`*_{}[]()#+-.!<>|").contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString WhatWasAsked(const QString& key) {
    if (key == kIndexKey)
        return QStringLiteral("a contents topic");
    if (key == kUsingHelpKey)
        return QStringLiteral("a topic on using help");
    return QStringLiteral("a topic for context ") + key;
}

// The palette's link colour, made lighter or darker as need be until it stands out from the
// ground it is drawn on (4.5 : 1), as many dark palettes keep a dark blue for links.
QColor ReadableLink(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    QColor link = palette.color(QPalette::Link);
    const bool dark_ground = base.lightness() < 128;
    for (int step = 0; step < 20 && ContrastRatio(link, base) < 4.5; ++step)
        link = dark_ground ? link.lighter(120) : link.darker(120);
    if (ContrastRatio(link, base) < 4.5)
        link = palette.color(QPalette::Text);
    return link;
}

// Every table with one thin rule between its cells.
void StyleTables(QTextFrame* frame, const QPalette& palette) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(3);
            format.setBorder(1);
            format.setBorderBrush(palette.color(QPalette::Mid));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            table->setFormat(format);
        }
        StyleTables(child, palette);
    }
}

// The topic view. The widget would read whatever a topic names (an image, a style sheet) whole
// and from anywhere, and reads a file by name itself when it is given nothing; here it is given
// an image only from the help file's own folder (a regular file, bounded, of bounded size in
// pixels) and an empty stand-in for everything else.
class TopicBrowser : public QTextBrowser {
public:
    static constexpr std::size_t kMaxImageBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxImagePixels = 4096 * 4096;

    explicit TopicBrowser(QWidget* parent) : QTextBrowser(parent) {}

    // The folder that images may come from; empty for none.
    void SetFolder(const QString& folder) {
        folder_ = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    }

    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource)
            return Image(name);
        if (type == QTextDocument::StyleSheetResource)
            return QString(QLatin1String(""));
        return QByteArray("");
    }

private:
    QImage Image(const QUrl& name) const {
        // A null image would make the widget load the name itself.
        QImage none(1, 1, QImage::Format_ARGB32);
        none.fill(Qt::transparent);
        if (folder_.isEmpty() || !name.scheme().isEmpty() || !name.host().isEmpty() ||
            name.path().isEmpty())
            return none;
        const QString path =
            QFileInfo(QDir(folder_).absoluteFilePath(name.path())).canonicalFilePath();
        if (path.isEmpty() || !path.startsWith(folder_ + QLatin1Char('/')))
            return none;
        const FileBytes file = ReadRegularFile(QFile::encodeName(path).constData(), kMaxImageBytes);
        if (file.result != FileOpenResult::kOpened || file.failed || file.longer)
            return none;
        QByteArray bytes = QByteArray::fromStdString(file.bytes);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels)
            return none;
        const QImage image = reader.read();
        return image.isNull() ? none : image;
    }

    QString folder_; // canonical
};

class HelpViewer : public QWidget {
public:
    static constexpr QSize kPreferredSize{680, 560};

    HelpViewer() {
        setObjectName(QStringLiteral("QuillaneHelp"));
        setWindowFlag(Qt::Window);
        // The help stays beside the program; closing the program's last window still ends it.
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle(QStringLiteral("Quillane Help"));
        // A plain widget is a filler to screen readers; this is a window of its own.
        SetAccessibleRole(this, QAccessible::Window);

        contents_ = MakeButton(QStringLiteral("&Contents"), QStringLiteral("contents"),
                               QStringLiteral("Shows the list of all help topics"));
        back_ = MakeButton(QStringLiteral("&Back"), QStringLiteral("back"),
                           QStringLiteral("Goes back to the topic shown before (Alt+Left)"));
        forward_ = MakeButton(QStringLiteral("&Forward"), QStringLiteral("forward"),
                              QStringLiteral("Goes forward again (Alt+Right)"));
        find_label_ = new QLabel(QStringLiteral("F&ind:"), this);
        find_ = new QLineEdit(this);
        find_->setObjectName(QStringLiteral("find"));
        find_->setAccessibleName(QStringLiteral("Find in topic"));
        find_->setPlaceholderText(QStringLiteral("Find in topic"));
        find_->setClearButtonEnabled(true);
        find_->setMinimumWidth(
            find_->fontMetrics().horizontalAdvance(QStringLiteral("Find in topic")) + 48);
        find_label_->setBuddy(find_);
        next_ = MakeButton(QStringLiteral("&Next"), QStringLiteral("next"),
                           QStringLiteral("Finds the next place with the text (F3)"));
        previous_ = MakeButton(QStringLiteral("&Previous"), QStringLiteral("previous"),
                               QStringLiteral("Finds the place before (Shift+F3)"));
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        status_->setMinimumWidth(
            status_->fontMetrics().horizontalAdvance(QStringLiteral("Not found")) + 4);

        browser_ = new TopicBrowser(this);
        browser_->setObjectName(QStringLiteral("topic"));
        browser_->setAccessibleName(QStringLiteral("Help topic"));
        // A page to read and links to follow, not a label.
        ShowAsDocument(browser_);
        browser_->setOpenLinks(false);
        browser_->setOpenExternalLinks(false);
        browser_->setTabChangesFocus(false);
        browser_->installEventFilter(this);

        layout_ = new QVBoxLayout(this);
        for (QHBoxLayout*& line : lines_) {
            line = new QHBoxLayout;
            layout_->addLayout(line); // an empty one takes no room
        }
        layout_->addWidget(browser_, 1);
        ArrangeBar(1);

        setTabOrder(contents_, back_);
        setTabOrder(back_, forward_);
        setTabOrder(forward_, find_);
        setTabOrder(find_, next_);
        setTabOrder(next_, previous_);
        setTabOrder(previous_, browser_);

        connect(contents_, &QPushButton::clicked, this, [this] { Go(kIndexKey); });
        connect(back_, &QPushButton::clicked, this, [this] { Back(); });
        connect(forward_, &QPushButton::clicked, this, [this] { Forward(); });
        connect(next_, &QPushButton::clicked, this, [this] { FindText(false); });
        connect(previous_, &QPushButton::clicked, this, [this] { FindText(true); });
        connect(find_, &QLineEdit::returnPressed, this, [this] { FindText(false); });
        connect(find_, &QLineEdit::textEdited, this, [this] { FindFromSelection(); });
        connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
            if (url.scheme() == QLatin1String("topic"))
                Go(url.path());
        });

        Shortcut(QKeySequence::Back, [this] { Back(); });
        Shortcut(QKeySequence::Forward, [this] { Forward(); });
        Shortcut(QKeySequence::Find, [this] {
            find_->setFocus(Qt::ShortcutFocusReason);
            find_->selectAll();
        });
        Shortcut(QKeySequence::FindNext, [this] { FindText(false); });
        Shortcut(QKeySequence::FindPrevious, [this] { FindText(true); });
        Shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });

        resize(kPreferredSize);
        UpdateButtons();
    }

    // The buttons and the find field on one line; in a narrower window the find field and
    // its buttons on a line of their own below the others; narrower still, the find field on
    // one line and its buttons on the next.
    static constexpr int kMostLines = 3;
    void ArrangeBar(int lines) {
        if (lines == bar_lines_)
            return;
        bar_lines_ = lines;
        for (QHBoxLayout* line : lines_)
            while (QLayoutItem* item = line->takeAt(0))
                delete item; // the item, not its widget
        QHBoxLayout* first = lines_[0];
        QHBoxLayout* find_line = lines_[lines > 1 ? 1 : 0];
        QHBoxLayout* find_buttons = lines_[lines > 2 ? 2 : lines - 1];
        first->addWidget(contents_);
        first->addWidget(back_);
        first->addWidget(forward_);
        if (lines > 1)
            first->addStretch(1);
        else
            first->addSpacing(12);
        find_line->addWidget(find_label_);
        find_line->addWidget(find_, 1);
        find_buttons->addWidget(next_);
        find_buttons->addWidget(previous_);
        find_buttons->addWidget(status_);
        if (lines > 2)
            find_buttons->addStretch(1);
        layout_->invalidate();
    }

    // The sizes the window may take (without its frame), for each arrangement of its bar,
    // from one line to three: its least width, and its least size where a topic still reads
    // (about 40 columns by 12 lines of its font) and where it can be read at all (6 lines).
    struct Sizes {
        std::vector<int> width;
        std::vector<QSize> readable;
        std::vector<QSize> least;
    };
    Sizes LeastSizes() {
        ensurePolished();
        const int was = bar_lines_;
        Sizes sizes;
        for (int lines = 1; lines <= kMostLines; ++lines) {
            ArrangeBar(lines);
            const QSize least = minimumSizeHint();
            sizes.width.push_back(least.width());
            sizes.readable.push_back(WithTopicOf(least, 40, 12));
            sizes.least.push_back(WithTopicOf(least, 40, 6));
        }
        ArrangeBar(was);
        return sizes;
    }

    // Shows a topic of a file, as a request asks: the file is read again, and the topic
    // becomes the newest place of the history.
    void Open(const QString& file, const QString& key) {
        Load(file);
        Visit({file, key});
    }

protected:
    // The topic's colours follow the palette of the view that draws it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == browser_ && event->type() == QEvent::PaletteChange)
            StyleDocument(browser_->document());
        return QWidget::eventFilter(watched, event);
    }

private:
    QPushButton* MakeButton(const QString& text, const QString& name, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAutoDefault(false);
        return b;
    }

    // The window's least size `least` grown to show a topic of `columns` by `lines` of the
    // topic's font.
    QSize WithTopicOf(QSize least, int columns, int lines) const {
        const QFontMetrics metrics(browser_->font());
        const int around =
            2 * (browser_->frameWidth() + qCeil(browser_->document()->documentMargin()));
        const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, browser_);
        const QMargins margins = layout_->contentsMargins();
        const int width = margins.left() + margins.right() + columns * metrics.averageCharWidth() +
                          around + scroll_bar;
        const int height = least.height() - browser_->minimumSizeHint().height() +
                           lines * metrics.lineSpacing() + around;
        return least.expandedTo(QSize(width, height));
    }

    template <class F> void Shortcut(const QKeySequence& keys, F action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    }

    void Load(const QString& file) {
        file_name_ = file;
        path_ = FindHelpFile(file, QDir::currentPath(), QCoreApplication::applicationDirPath());
        loaded_ = !path_.isEmpty() && help_.Load(path_);
        if (!loaded_)
            help_ = HelpFile();
        browser_->SetFolder(loaded_ ? QFileInfo(path_).absolutePath() : QString());
    }

    // A link or the Contents button: a new place in the file shown.
    void Go(const QString& key) { Visit({file_name_, key}); }

    void Visit(const Place& place) {
        if (has_shown_) {
            back_stack_.push_back(shown_);
            forward_stack_.clear();
        }
        Show(place);
    }

    void Back() {
        if (back_stack_.empty())
            return;
        forward_stack_.push_back(shown_);
        const Place place = back_stack_.back();
        back_stack_.pop_back();
        Show(place);
    }

    void Forward() {
        if (forward_stack_.empty())
            return;
        back_stack_.push_back(shown_);
        const Place place = forward_stack_.back();
        forward_stack_.pop_back();
        Show(place);
    }

    void Show(const Place& place) {
        if (place.file != file_name_)
            Load(place.file);
        shown_ = place;
        has_shown_ = true;
        QString heading;
        QString markdown;
        if (!loaded_ && !path_.isEmpty()) {
            heading = QStringLiteral("Help file cannot be read");
            markdown = QStringLiteral("# Help file cannot be read\n\nThe help file **") +
                       Escaped(QDir::toNativeSeparators(path_)) +
                       QStringLiteral("** cannot be read: it is not a regular file, this user "
                                      "may not read it, or it is larger than ") +
                       QString::number(HelpFile::kMaxFileBytes / (1024 * 1024)) +
                       QStringLiteral(" MB.\n");
        } else if (!loaded_) {
            heading = QStringLiteral("Help file not found");
            markdown = QStringLiteral("# Help file not found\n\nThe help file **") +
                       Escaped(place.file) +
                       QStringLiteral("** was not found. It was looked for here, in this "
                                      "order:\n\n");
            for (const QString& path : HelpFileCandidates(place.file, QDir::currentPath(),
                                                          QCoreApplication::applicationDirPath()))
                markdown += QStringLiteral("- ") + Escaped(QDir::toNativeSeparators(path)) +
                            QLatin1Char('\n');
        } else if (const HelpTopic* topic = help_.Find(place.key)) {
            heading = topic->heading.isEmpty() ? place.key : topic->heading;
            markdown = topic->markdown;
            if (topic->cut)
                markdown += QStringLiteral("\n\n---\n\n*This topic is too long to show whole: "
                                           "the rest of it is left out.*\n");
        } else {
            heading = QStringLiteral("Help topic not found");
            markdown = QStringLiteral("# Help topic not found\n\nThe help file **") +
                       Escaped(QDir::toNativeSeparators(path_)) + QStringLiteral("** has no ") +
                       WhatWasAsked(place.key) + QStringLiteral(".\n\n[Contents](topic:index)\n");
        }
        // Read and styled apart from the view, which would lay the topic out again after each
        // piece the import adds: seconds for a few hundred table rows or list items.
        auto* document = new QTextDocument(browser_);
        document->setDefaultFont(browser_->font());
        document->setMarkdown(markdown);
        StyleDocument(document);
        // The view deletes the document it made itself; ours goes once replaced.
        QTextDocument* old = browser_->document();
        const bool ours = old->parent() == browser_;
        browser_->setDocument(document);
        if (ours)
            delete old;
        browser_->moveCursor(QTextCursor::Start);
        setWindowTitle(QStringLiteral("Quillane Help - ") + heading);
        status_->clear();
        UpdateButtons();
    }

    // Links in a colour that stands out from the ground, and tables with thin rules; again
    // whenever the palette changes.
    void StyleDocument(QTextDocument* document) {
        const QPalette& palette = browser_->palette();
        std::vector<std::pair<int, int>> links; // start and end of each link's text
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    links.emplace_back(it.fragment().position(),
                                       it.fragment().position() + it.fragment().length());
        QTextCharFormat link;
        link.setForeground(ReadableLink(palette));
        // One edit for all the changes: the shown document is laid out again once, not after
        // each link.
        QTextCursor edit(document);
        edit.beginEditBlock();
        for (const auto& [start, end] : links) {
            QTextCursor cursor(document);
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(link);
        }
        StyleTables(document->rootFrame(), palette);
        edit.endEditBlock();
    }

    void UpdateButtons() {
        back_->setEnabled(!back_stack_.empty());
        forward_->setEnabled(!forward_stack_.empty());
        contents_->setEnabled(loaded_ && help_.Find(kIndexKey) != nullptr);
    }

    // Finds the text of the find field from the cursor on (or back), wrapping round once.
    void FindText(bool backward) {
        const QString text = find_->text();
        if (text.isEmpty()) {
            status_->clear();
            return;
        }
        const QTextDocument::FindFlags flags =
            backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        if (!browser_->find(text, flags)) {
            browser_->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
            if (!browser_->find(text, flags)) {
                status_->setText(QStringLiteral("Not found"));
                return;
            }
        }
        status_->clear();
    }

    // While the text is typed, the first place from the current one on shows.
    void FindFromSelection() {
        QTextCursor cursor = browser_->textCursor();
        cursor.setPosition(cursor.selectionStart());
        browser_->setTextCursor(cursor);
        FindText(false);
    }

    QPushButton* contents_;
    QPushButton* back_;
    QPushButton* forward_;
    QLineEdit* find_;
    QLabel* find_label_;
    QHBoxLayout* lines_[kMostLines];
    QVBoxLayout* layout_;
    int bar_lines_ = 0;
    QPushButton* next_;
    QPushButton* previous_;
    QLabel* status_;
    TopicBrowser* browser_;

    QString file_name_; // as asked
    QString path_;      // where it was found; empty when it was not
    HelpFile help_;
    bool loaded_ = false;
    Place shown_;
    bool has_shown_ = false;
    std::vector<Place> back_stack_;
    std::vector<Place> forward_stack_;
};

// The one request waiting to be served: a later request before the window shows replaces
// an earlier one, as a second press of a Help button would.
struct Request {
    QPointer<QWidget> asking;
    QString file;
    unsigned command = 0;
    unsigned long data = 0;
};

struct Engine {
    QPointer<HelpViewer> viewer;
    Request pending;
    bool posted = false;
    bool follows_modal = false;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// A modal window blocks every window that is not its own; the help window becomes one of
// the modal window's own, so that it stays usable beside it.
void FollowModalWindow(HelpViewer* viewer) {
    QWindow* own = viewer->windowHandle();
    if (!own)
        return;
    QWindow* modal = QGuiApplication::modalWindow();
    if (modal == own)
        return;
    if (own->transientParent() != modal)
        own->setTransientParent(modal);
}

// What of a window must stay in view while help is open beside it: its title bar, menu bar,
// buttons and fields.
std::vector<QRect> KeptInView(QWidget* window) {
    const QRect outer = OuterRect(window);
    std::vector<QRect> kept;
    const int title = window->geometry().top() - outer.top();
    if (title > 0)
        kept.emplace_back(outer.left(), outer.top(), outer.width(), title);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        if (qobject_cast<QMenuBar*>(w) || qobject_cast<QAbstractButton*>(w) ||
            qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            kept.emplace_back(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return kept;
}

// Whether the help window hides any of what the window that asked keeps in view.
bool HidesWhatIsKept(HelpViewer* viewer, QWidget* asking) {
    if (!asking)
        return false;
    const QRect help = OuterRect(viewer);
    const std::vector<QRect> kept = KeptInView(asking->window());
    return std::any_of(kept.begin(), kept.end(),
                       [&](const QRect& r) { return help.intersects(r); });
}

// Sized to fit the screen of the window that asked, and placed beside it where a strip of
// the screen holds it, smaller where it must be; only where none does, over that window, but
// never over its title bar, menu bar or buttons.
void PlaceHelpWindow(HelpViewer* viewer, QWidget* asking) {
    const QRect room = AvailableArea(asking ? asking : viewer);
    if (room.isEmpty())
        return;
    const HelpViewer::Sizes sizes = viewer->LeastSizes();
    const QSize frame = OuterRect(viewer).size() - viewer->size();
    const QSize preferred = HelpViewer::kPreferredSize.expandedTo(sizes.readable.front()) + frame;
    QRect place;
    if (!asking) {
        place = QRect(viewer->pos(), preferred.boundedTo(room.size()));
        place.moveTopLeft(KeptOnScreen(place, room));
    } else {
        std::vector<QSize> readable, least;
        for (QSize s : sizes.readable)
            readable.push_back(s + frame);
        for (QSize s : sizes.least)
            least.push_back(s + frame);
        QWidget* window = asking->window();
        place =
            PlaceBeside(preferred, readable, least, OuterRect(window), KeptInView(window), room);
    }
    // The fewest lines that the width holds.
    int lines = 1;
    while (lines < HelpViewer::kMostLines && place.width() - frame.width() < sizes.width[lines - 1])
        ++lines;
    viewer->ArrangeBar(lines);
    if (QLayout* layout = viewer->layout())
        layout->activate();
    // Its layout may hold it larger than asked. The window itself goes inside its frame,
    // below the title bar that is there or is still to come.
    viewer->resize(place.size() - frame);
    const QPoint inside = viewer->geometry().topLeft() - OuterRect(viewer).topLeft();
    const QPoint at = KeptOnScreen(QRect(place.topLeft(), viewer->size() + frame), room);
    viewer->setGeometry(QRect(at + inside, viewer->size()));
}

void Serve() {
    Engine& engine = TheEngine();
    engine.posted = false;
    const Request request = engine.pending;
    engine.pending = Request();
    if (request.command == HELP_QUIT) {
        delete engine.viewer.data();
        return;
    }
    const bool first = !engine.viewer;
    if (first) {
        engine.viewer = new HelpViewer;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, engine.viewer.data(),
                         &QObject::deleteLater);
    }
    if (!engine.follows_modal) {
        engine.follows_modal = true;
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [] {
            HelpViewer* viewer = TheEngine().viewer;
            if (viewer && viewer->isVisible())
                FollowModalWindow(viewer);
        });
    }
    HelpViewer* viewer = engine.viewer;
    QString key;
    if (request.command == HELP_CONTEXT)
        key = QString::number(request.data);
    else if (request.command == HELP_INDEX)
        key = kIndexKey;
    else
        key = kUsingHelpKey;
    viewer->Open(request.file, key);
    // Placed when it appears, and again where it would hide what the window asking needs.
    if (first || !viewer->isVisible() || HidesWhatIsKept(viewer, request.asking.data()))
        PlaceHelpWindow(viewer, request.asking.data());
    if (viewer->isMinimized())
        viewer->showNormal();
    viewer->show();
    FollowModalWindow(viewer);
    viewer->raise();
    viewer->activateWindow();
}

} // namespace

bool WinHelp(TWindow* window, const char* file, unsigned command, unsigned long data) {
    if (!file || (command != HELP_CONTEXT && command != HELP_QUIT && command != HELP_INDEX &&
                  command != HELP_HELPONHELP))
        return false;
    Engine& engine = TheEngine();
    engine.pending.asking = window ? window->Widget() : nullptr;
    engine.pending.file = QString::fromUtf8(file);
    engine.pending.command = command;
    engine.pending.data = data;
    if (!engine.posted) {
        engine.posted = true;
        QMetaObject::invokeMethod(qApp, &Serve, Qt::QueuedConnection);
    }
    return true;
}

QWidget* HelpWindow() {
    return TheEngine().viewer;
}
