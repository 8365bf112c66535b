/*
 * Presents a QTextBrowser to assistive tools as a document with text, caret, selection and one
 * child for each link. ShowAsDocument marks the browser with a property, and the DocumentFaces
 * factory answers Qt's requests for marked browsers with a DocumentFace. That class serves text
 * queries from the document's plain text, which Around cuts into units, and caches link children
 * that Links rebuilds when the document or its revision differs. Each LinkFace keeps its own copy
 * of a link's positions, so it describes one revision of the page only.
 */
#include "window/accessible_document.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The property ties the two ends together: ShowAsDocument sets it, and DocumentFaces builds a
// DocumentFace only for a browser that carries it.
constexpr char kDocumentProperty[] = "quillane_accessible_document";

struct Link {
    int start = 0, end = 0; // document positions
    QString href, text;
};

// The links of the document, in reading order: each run of text with one anchor.
std::vector<Link> LinksOf(const QTextDocument* document) {
    std::vector<Link> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!fragment.isValid() || !format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A fragment is a run in one character format, so a link with a bold word arrives in
            // pieces. Pieces that touch and share an address are joined: 10 to 14 followed by 14
            // to 18 becomes one link from 10 to 18. A link carried on in the next block stays
            // separate, because the block separator lies between the two positions.
            if (!links.empty() && links.back().end == start &&
                links.back().href == format.anchorHref()) {
                links.back().end = end;
                links.back().text += fragment.text();
            } else {
                links.push_back({start, end, format.anchorHref(), fragment.text()});
            }
        }
    return links;
}

// The rectangle on screen of the document's text from start to end (its first line's part).
QRect ScreenRect(const QTextBrowser* browser, int start, int end) {
    QTextCursor cursor(browser->document());
    cursor.setPosition(start);
    QRect r = browser->cursorRect(cursor);
    cursor.setPosition(end);
    const QRect last = browser->cursorRect(cursor);
    // Equal tops mean that both carets stand on one line, and only then does uniting them span the
    // text between. With the end on a lower line, the union would take in text outside the range.
    if (last.top() == r.top())
        r = r.united(last);
    // cursorRect works in viewport coordinates, while accessibility rectangles are in screen
    // coordinates.
    return r.translated(browser->viewport()->mapToGlobal(QPoint(0, 0)));
}

class DocumentFace;

// No QObject stands behind a link, so object() is null and DocumentFace must register each
// instance with QAccessible to give it an id. The browser is held weakly: once it is gone, the
// methods that need it answer with null, an empty rectangle or the invalid state.
class LinkFace : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LinkFace(QTextBrowser* browser, Link link) : browser_(browser), link_(std::move(link)) {}

    bool isValid() const override { return browser_; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return browser_ ? browser_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return browser_ ? QAccessible::queryAccessibleInterface(browser_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return link_.text;
        if (t == QAccessible::Value)
            return link_.href;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return browser_ ? ScreenRect(browser_, link_.start, link_.end) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!browser_) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.linked = true;
        s.readOnly = true;
        s.invisible = !browser_->isVisible();
        // Compared in screen coordinates, as rect() is. A link scrolled out of the viewport is
        // offscreen while its browser is still visible, hence two separate flags.
        const QRect inside(browser_->viewport()->mapToGlobal(QPoint(0, 0)),
                           browser_->viewport()->size());
        s.offscreen = !inside.intersects(rect());
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters because the result is a void pointer: with two base classes the action
        // part may have another address than this.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Followed after the bus has its answer: the new page replaces this link.
    void doAction(const QString& name) override {
        if (name != pressAction() || !browser_)
            return;
        QMetaObject::invokeMethod(
            browser_,
            [browser = browser_, url = QUrl(link_.href)] {
                if (browser)
                    emit browser->anchorClicked(url);
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTextBrowser> browser_;
    Link link_;
};

// Where a text boundary of the given kind lies around offset in text: [start, end).
std::pair<int, int> Around(const QString& text, int offset, QAccessible::TextBoundaryType kind) {
    const int length = static_cast<int>(text.size());
    // An offset equal to the length is allowed: it is the caret's place after the last character.
    offset = std::clamp(offset, 0, length);
    if (kind == QAccessible::NoBoundary)
        return {0, length};
    if (kind == QAccessible::LineBoundary || kind == QAccessible::ParagraphBoundary) {
        // A line owns its closing newline and view wrapping plays no part: in "ab\ncd\n", offset 4
        // gives 3 to 6, and offset 2, the newline itself, gives 0 to 3. Offset 0 needs its own
        // case because lastIndexOf counts a negative start from the end of the string.
        const qsizetype before = offset > 0 ? text.lastIndexOf(QLatin1Char('\n'), offset - 1) : -1;
        const qsizetype after = text.indexOf(QLatin1Char('\n'), offset);
        return {static_cast<int>(before + 1), after < 0 ? length : static_cast<int>(after + 1)};
    }
    const QTextBoundaryFinder::BoundaryType type =
        kind == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
        : kind == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                            : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(offset);
    // An offset on a boundary starts its own unit, otherwise the unit began earlier: by words,
    // offset 5 in "the cat" gives 4 to 7, and offset 3 gives the space, 3 to 4. The position is
    // set again afterwards because toPreviousBoundary moves the finder.
    int start = finder.isAtBoundary() ? offset : static_cast<int>(finder.toPreviousBoundary());
    finder.setPosition(offset);
    int end = static_cast<int>(finder.toNextBoundary());
    // The finder answers -1 when no boundary is left on that side, as at the end of the text, so
    // the text's own ends stand in.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = length;
    return {start, end};
}

class DocumentFace : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DocumentFace(QTextBrowser* browser)
        : QAccessibleWidget(browser, QAccessible::Document) {}
    // The link interfaces are held in QAccessible's registry, not by this object, and would
    // outlive it if they were not deleted here.
    ~DocumentFace() override { Forget(); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The links are the document's children.
    int childCount() const override { return static_cast<int>(Links().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessible::Id>& links = Links();
        // The index may have been counted before the page changed and Links made a new list, so
        // one that no longer fits gives null.
        return index >= 0 && index < static_cast<int>(links.size())
                   ? QAccessible::accessibleInterface(links[static_cast<std::size_t>(index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessible::Id>& links = Links();
        for (std::size_t i = 0; i < links.size(); ++i)
            if (QAccessible::accessibleInterface(links[i]) == child)
                return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* link = child(i); link && link->rect().contains(x, y))
                return link;
        return nullptr;
    }

    // The text, as the view shows it.
    QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
    QString text(int start, int end) const override { return Plain().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Plain().size()); }
    void selection(int index, int* start, int* end) const override {
        const QTextCursor c = Browser()->textCursor();
        *start = *end = 0;
        // The view has one selection at most, so any other index, like an empty selection, reads
        // as 0 to 0.
        if (index == 0 && c.hasSelection()) {
            *start = c.selectionStart();
            *end = c.selectionEnd();
        }
    }
    int selectionCount() const override { return Browser()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        QTextCursor c = Browser()->textCursor();
        // Drops the selection but leaves the caret where it was.
        c.clearSelection();
        Browser()->setTextCursor(c);
    }
    void setSelection(int, int start, int end) override {
        QTextCursor c(Browser()->document());
        c.setPosition(Clamped(start));
        // The anchor stays at start and the caret goes to end, so an end before start still
        // selects the text between.
        c.setPosition(Clamped(end), QTextCursor::KeepAnchor);
        Browser()->setTextCursor(c);
    }
    int cursorPosition() const override { return Browser()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor c(Browser()->document());
        c.setPosition(Clamped(position));
        Browser()->setTextCursor(c);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType kind, int* start,
                             int* end) const override {
        const QString plain = Plain();
        const auto at = Around(plain, offset, kind);
        // Takes the unit that holds the character just before the current one. By words, offset 5
        // in "one two" lies in 4 to 7, so the answer is the space at 3 to 4. In the first unit
        // there is nothing before, which gives an empty range at 0.
        const auto before = at.first > 0 ? Around(plain, at.first - 1, kind) : std::pair{0, 0};
        *start = before.first;
        *end = before.second;
        return plain.mid(*start, *end - *start);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType kind, int* start,
                            int* end) const override {
        const QString plain = Plain();
        const auto at = Around(plain, offset, kind);
        const int length = static_cast<int>(plain.size());
        // The current unit's end is exclusive and so is the next unit's first character. By lines,
        // offset 1 in "ab\ncd" lies in 0 to 3, and the answer is 3 to 5. After the last unit the
        // range is empty at the length.
        const auto after =
            at.second < length ? Around(plain, at.second, kind) : std::pair{length, length};
        *start = after.first;
        *end = after.second;
        return plain.mid(*start, *end - *start);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType kind, int* start,
                         int* end) const override {
        const QString plain = Plain();
        const auto at = Around(plain, offset, kind);
        *start = at.first;
        *end = at.second;
        return plain.mid(*start, *end - *start);
    }
    QRect characterRect(int offset) const override {
        // At the end of the text both positions clamp to the same place, which leaves the caret's
        // own rectangle.
        return ScreenRect(Browser(), Clamped(offset), Clamped(offset + 1));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inside = Browser()->viewport()->mapFromGlobal(point);
        return Browser()->cursorForPosition(inside).position();
    }
    void scrollToSubstring(int start, int) override {
        QTextCursor c(Browser()->document());
        c.setPosition(Clamped(start));
        // ensureCursorVisible follows the view's own cursor, so the caret has to move first, and
        // any selection is lost.
        Browser()->setTextCursor(c);
        Browser()->ensureCursorVisible();
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    // The cast holds because the constructor accepts nothing but a QTextBrowser.
    QTextBrowser* Browser() const { return static_cast<QTextBrowser*>(object()); }
    // Document positions and the plain text's indices agree: each block ends in one separator.
    QString Plain() const { return Browser()->document()->toPlainText(); }
    int Clamped(int position) const {
        // characterCount includes the final block's separator, one more than the last caret
        // position: "Hello" counts 6 and allows 0 to 5.
        return std::clamp(position, 0, std::max(0, Browser()->document()->characterCount() - 1));
    }

    // The links' interfaces, made again when the page has changed.
    const std::vector<QAccessible::Id>& Links() const {
        const QTextDocument* document = Browser()->document();
        if (document != document_ || document->revision() != revision_) {
            // The old interfaces go first, since their stored positions belong to the former text.
            Forget();
            document_ = document;
            revision_ = document->revision();
            for (Link& link : LinksOf(document))
                links_.push_back(QAccessible::registerAccessibleInterface(
                    new LinkFace(Browser(), std::move(link))));
        }
        return links_;
    }
    void Forget() const {
        for (QAccessible::Id id : links_)
            QAccessible::deleteAccessibleInterface(id);
        links_.clear();
        // A null document never matches the browser's, so the next call to Links builds the list
        // again whatever the revision.
        document_ = nullptr;
    }

    mutable std::vector<QAccessible::Id> links_;
    mutable const QTextDocument* document_ = nullptr;
    mutable int revision_ = -1;
};

QAccessibleInterface* DocumentFaces(const QString&, QObject* object) {
    // Qt asks a factory about objects of many kinds; null leaves the object to the other
    // factories. An unset property reads as false.
    if (object && object->isWidgetType() && object->property(kDocumentProperty).toBool())
        if (auto* browser = qobject_cast<QTextBrowser*>(object))
            return new DocumentFace(browser);
    return nullptr;
}

} // namespace

void ShowAsDocument(QTextBrowser* browser) {
    static const bool installed = [] {
        QAccessible::installFactory(&DocumentFaces);
        return true;
    }();
    (void)installed;
    // Must come before the query below, which may call the factory at once and would otherwise get
    // the browser's ordinary interface.
    browser->setProperty(kDocumentProperty, true);
    if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(browser);
        known && known->role() != QAccessible::Document)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}
