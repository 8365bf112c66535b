/*
 * Turns the text of a resource script into a ResourceSet of dialogs, menus and accelerator tables,
 * and looks entries up in it. ParseResources hands the script to a Parser, which first cuts all of
 * it into lines of tokens and then lets one method per block keyword take lines up to that block's
 * END. The block methods share one cursor over the lines, so a nested popup goes on where its
 * parent stopped. The first fault records its message and unwinds through every caller, and the
 * caller's set is replaced only after a parse without fault.
 */
#include "core/resource_set.h"

#include "core/cp1252.h"
#include "core/crt.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The resource script: one item a line, words separated by blanks, texts in double quotes
// (UTF-8; \" and \\ are the only escapes), '#' to the end of the line a comment. The header
// of resources/quillane.rc describes the items. Every fault stops the parse with its line.

namespace {

constexpr std::size_t kMaxLineLength = 1000;
constexpr std::size_t kMaxText = 255; // bytes of one quoted text
constexpr std::size_t kMaxName = 64;  // resource names and key names
// A menu's own items are at depth 1 and a POPUP met at depth 4 is refused, so at most three popups
// nest inside one another. This also bounds the recursion of MenuItems.
constexpr int kMaxMenuDepth = 4;

// A word or a text, as a view into the script or, for a text with escapes, into the text
// the parser keeps unescaped.
struct Token {
    // Not owned: it holds only while the script's characters and the parser's unescaped_ live, so
    // whatever goes into a ResourceSet is copied to a string first.
    std::string_view text;
    bool quoted = false;
};

// The number counts from 1 and includes dropped lines, so messages match the script. A Line kept
// by Split has at least one token, which is why tokens[0] is read without a check.
struct Line {
    int number = 0;
    std::vector<Token> tokens;
};

// Well-formed UTF-8 without control characters.
bool IsCleanUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Printable ASCII, nearly all of the script, needs no decoding.
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++i;
            continue;
        }
        char32_t c = 0;
        // The decoder has to move i past the character, as nothing else does on this path. Control
        // characters are refused even when well formed, so a tab inside a quoted text is a fault,
        // while a no-break space (0xA0) passes.
        if (!DecodeUtf8Char(s, &i, &c) || c < 0x20 || (c >= 0x7F && c < 0xA0))
            return false;
    }
    return true;
}

struct NamedFlag {
    std::string_view name;
    unsigned flag;
};

constexpr NamedFlag kDialogStyles[] = {
    {"child", kChildWindow},  {"popup", kPopupWindow},     {"caption", kCaption},
    {"sysmenu", kSystemMenu}, {"modalframe", kModalFrame}, {"minimizebox", kMinimizeBox},
    {"visible", kVisible},    {"grey", kGreyDialog},
};

constexpr NamedFlag kControlStyles[] = {
    {"tabstop", kTabStop},       {"group", kGroup},
    {"hidden", kHidden},         {"disabled", kDisabled},
    {"readonly", kReadOnly},     {"sorted", kSorted},
    {"notify", kNotify},         {"usetabstops", kUseTabStops},
    {"vscroll", kVScroll},       {"border", kBorder},
    {"centered", kCentered},     {"default", kDefaultButton},
    {"bitmapface", kBitmapFace}, {"custom", kCustom},
    {"dropdown", kDropDown},     {"autohscroll", kAutoHScroll},
    {"uppercase", kUpperCase},   {"okface", kOkFace},
    {"cancelface", kCancelFace},
};

struct NamedKind {
    std::string_view name;
    ControlKind kind;
};

constexpr NamedKind kKinds[] = {
    {"pushbutton", ControlKind::kPushButton},
    {"helpbutton", ControlKind::kHelpButton},
    {"radiobutton", ControlKind::kRadioButton},
    {"checkbox", ControlKind::kCheckBox},
    {"listbox", ControlKind::kListBox},
    {"combobox", ControlKind::kComboBox},
    {"edit", ControlKind::kEdit},
    {"static", ControlKind::kStatic},
    {"groupbox", ControlKind::kGroupBox},
    {"recessedframe", ControlKind::kRecessedFrame},
    {"hline", ControlKind::kHorizontalLine},
    {"vline", ControlKind::kVerticalLine},
};

constexpr unsigned kButtonOnly = kDefaultButton | kBitmapFace | kOkFace | kCancelFace;
constexpr unsigned kFaces = kBitmapFace | kOkFace | kCancelFace;

// Once Split has filled lines_ the vector no longer changes, so the Line references and pointers
// held by the block methods stay good. Apart from Is, a method that returns false or an empty
// optional has already called Fail; its caller must just return, as a second Fail would overwrite
// the first message.
class Parser {
public:
    Parser(std::string_view script, ResourceSet* out, std::string* error)
        : script_(script), out_(out), error_(error) {}

    // The whole script is split before any block is read, so a quoting fault near the end is
    // reported ahead of an unknown keyword near the top. Each block method uses up its END, so
    // this loop meets only lines where a block should open.
    bool Run() {
        if (!Split())
            return false;
        while (next_ < lines_.size()) {
            const Line& line = lines_[next_++];
            const std::string keyword(line.tokens[0].text);
            bool ok = false;
            if (Is(line, 0, "DIALOG"))
                ok = ParseDialog(line);
            else if (Is(line, 0, "MENU"))
                ok = ParseMenu(line);
            else if (Is(line, 0, "ACCELERATORS"))
                ok = ParseAccelerators(line);
            else
                ok = Fail(line.number, "unknown keyword '" + keyword + "'");
            if (!ok)
                return false;
        }
        return true;
    }

private:
    // Returns false so that a caller can report and give up in one statement. With a null error_
    // the parse still fails, only without a message.
    bool Fail(int line, const std::string& message) {
        if (error_)
            *error_ = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    static bool Is(const Line& line, std::size_t i, std::string_view word) {
        return i < line.tokens.size() && !line.tokens[i].quoted && line.tokens[i].text == word;
    }

    // Cuts the script into lines of tokens; blank and comment lines are dropped.
    bool Split() {
        lines_.reserve(script_.size() / 32);
        int number = 0;
        std::size_t pos = 0;
        while (pos < script_.size()) {
            ++number;
            std::size_t end = script_.find('\n', pos);
            // The last line may lack its line feed: pos then becomes the script's size + 1, which
            // ends the loop. A script that does end in a line feed gives no extra empty line.
            if (end == std::string_view::npos)
                end = script_.size();
            std::string_view text = script_.substr(pos, end - pos);
            pos = end + 1;
            if (!text.empty() && text.back() == '\r')
                text.remove_suffix(1);
            if (text.size() > kMaxLineLength)
                return Fail(number,
                            "line longer than " + std::to_string(kMaxLineLength) + " characters");
            Line line;
            line.number = number;
            line.tokens.reserve(12);
            if (!Tokenize(text, &line))
                return false;
            if (!line.tokens.empty())
                lines_.push_back(std::move(line));
        }
        return true;
    }

    // The script is read at every start: texts and words are taken a run at a time, not a
    // character at a time, with the faults found in the same order.
    bool Tokenize(std::string_view text, Line* line) {
        std::size_t i = 0;
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (true) {
            while (i < text.size() && blank(text[i]))
                ++i;
            // A '#' opens a comment only where a token could begin: in a#b it is part of the word,
            // within quotes it is text, and straight after a closing quote it is a fault, as a
            // blank is needed there.
            if (i == text.size() || text[i] == '#')
                return true;
            Token token;
            if (text[i] == '"') {
                token.quoted = true;
                ++i;
                bool closed = false;
                // The text is a view into the script until an escape needs a copy.
                const std::size_t from = i;
                std::string* copy = nullptr;
                std::size_t size = 0;
                while (i < text.size()) {
                    // The run up to the closing quote, an escape or the end of the line.
                    std::size_t stop = i;
                    while (stop < text.size() && text[stop] != '"' && text[stop] != '\\')
                        ++stop;
                    if (copy)
                        copy->append(text.substr(i, stop - i));
                    // Counts the bytes of the finished text, so an escape adds one, not two. The
                    // limit is checked after each run and after each escape; exactly 255 bytes
                    // still pass.
                    size += stop - i;
                    i = stop;
                    if (size > kMaxText)
                        return TooLong(line->number);
                    if (i == text.size())
                        break;
                    if (text[i++] == '"') {
                        closed = true;
                        break;
                    }
                    // A backslash as the last character of the line ends here as an unknown
                    // escape, not as a missing quote.
                    if (i == text.size() || (text[i] != '"' && text[i] != '\\'))
                        return Fail(line->number, "unknown escape in text");
                    // i is already past the backslash, so i - 1 - from is the length of what stood
                    // before it. For "a\"b" with the opening quote at 0, from is 1 and i is 3: the
                    // copy starts as a, the quote is added, and the next round appends b, which
                    // makes size 3.
                    if (!copy)
                        copy = &unescaped_.emplace_back(text.substr(from, i - 1 - from));
                    copy->push_back(text[i++]);
                    if (++size > kMaxText)
                        return TooLong(line->number);
                }
                if (!closed)
                    return Fail(line->number, "text without closing quote");
                // The view is taken only now that the copy is complete, since appending can move a
                // string's characters. Without escapes size is also the length in the script, so
                // it can cut the text there.
                token.text = copy ? std::string_view(*copy) : text.substr(from, size);
                if (i < text.size() && !blank(text[i]))
                    return Fail(line->number, "no blank after closing quote");
                if (!IsCleanUtf8(token.text))
                    return Fail(line->number, "text is not clean UTF-8");
            } else {
                std::size_t end = i;
                while (end < text.size() && !blank(text[end])) {
                    if (text[end] == '"')
                        return Fail(line->number, "quote inside a word");
                    ++end;
                }
                token.text = text.substr(i, end - i);
                i = end;
                if (!IsCleanUtf8(token.text))
                    return Fail(line->number, "word is not clean UTF-8");
            }
            line->tokens.push_back(std::move(token));
        }
    }

    bool TooLong(int line) {
        return Fail(line, "text longer than " + std::to_string(kMaxText) + " bytes");
    }

    // n counts the keyword too: RECT asks for 5 and the message says it takes 4 values. Call this,
    // or check the size otherwise, before reading by index, because Number, Text and Name do not
    // check i.
    bool Count(const Line& line, std::size_t n) {
        if (line.tokens.size() != n)
            return Fail(line.number, std::string(line.tokens[0].text) + " takes " +
                                         std::to_string(n - 1) + " values, found " +
                                         std::to_string(line.tokens.size() - 1));
        return true;
    }

    // The whole token must be a decimal number with at most a minus before it: 12x, +5 and a
    // quoted "12" are bad numbers, and so is a value too big for int. One that fits int but lies
    // outside min..max, both ends allowed, gets the message with the range.
    std::optional<int> Number(const Line& line, std::size_t i, int min, int max,
                              std::string_view what) {
        const Token& token = line.tokens[i];
        int value = 0;
        const char* first = token.text.data();
        const char* last = first + token.text.size();
        const auto [end, ec] = std::from_chars(first, last, value);
        if (token.quoted || token.text.empty() || ec != std::errc() || end != last) {
            Fail(line.number,
                 "bad number '" + std::string(token.text) + "' for " + std::string(what));
            return std::nullopt;
        }
        if (value < min || value > max) {
            Fail(line.number, std::string(what) + " " + std::string(token.text) + " outside " +
                                  std::to_string(min) + ".." + std::to_string(max));
            return std::nullopt;
        }
        return value;
    }

    std::optional<std::string> Text(const Line& line, std::size_t i, std::string_view what) {
        if (!line.tokens[i].quoted) {
            Fail(line.number, std::string(what) + " must be a quoted text");
            return std::nullopt;
        }
        return std::string(line.tokens[i].text);
    }

    // A caption: '&' marks the next letter as the mnemonic (kept apart, the text goes
    // without it), "&&" stands for '&' itself.
    std::optional<std::string> Caption(const Line& line, std::size_t i, std::string_view what,
                                       int* mnemonic) {
        auto text = Text(line, i, what);
        if (!text)
            return std::nullopt;
        std::string plain;
        *mnemonic = -1;
        // In "Save &As" the '&' at byte 5 is dropped and *mnemonic becomes 5, where the A then
        // lands in "Save As". The doubled '&' is tested first, so "R&&D" gives "R&D" without a
        // mnemonic, and in "&&&X" the third '&' marks X at byte 1.
        for (std::size_t k = 0; k < text->size(); ++k) {
            if ((*text)[k] != '&') {
                plain += (*text)[k];
            } else if (k + 1 < text->size() && (*text)[k + 1] == '&') {
                plain += '&';
                ++k;
            } else if (k + 1 == text->size() || (*text)[k + 1] == ' ') {
                Fail(line.number, "'&' marks no letter in " + std::string(what));
                return std::nullopt;
            } else if (*mnemonic >= 0) {
                Fail(line.number, "two mnemonics in one " + std::string(what));
                return std::nullopt;
            } else {
                *mnemonic = static_cast<int>(plain.size());
            }
        }
        return plain;
    }

    std::optional<std::string> Name(const Line& line, std::size_t i) {
        const Token& token = line.tokens[i];
        if (token.quoted || token.text.size() > kMaxName) {
            Fail(line.number, "bad resource name '" + std::string(token.text) + "'");
            return std::nullopt;
        }
        return std::string(token.text);
    }

    // Adds to *flags, which must start at 0: a bit already set is taken as a style given twice, so
    // each table entry needs a bit of its own. With no words from index from on, the call succeeds
    // and changes nothing.
    template <std::size_t N>
    bool Flags(const Line& line, std::size_t from, const NamedFlag (&table)[N], unsigned* flags) {
        for (std::size_t i = from; i < line.tokens.size(); ++i) {
            const Token& token = line.tokens[i];
            const NamedFlag* found = nullptr;
            for (const NamedFlag& f : table)
                if (!token.quoted && f.name == token.text)
                    found = &f;
            if (!found)
                return Fail(line.number, "unknown style '" + std::string(token.text) + "'");
            if (*flags & found->flag)
                return Fail(line.number, "style '" + std::string(token.text) + "' given twice");
            *flags |= found->flag;
        }
        return true;
    }

    // The next line, or a fault at the opening line of the block when the script ends.
    const Line* Next(const Line& open, std::string_view what) {
        // A popup that lacks its END takes the one meant for the block around it, so the message
        // may name the outer block although the inner one was left open.
        if (next_ == lines_.size()) {
            Fail(open.number, std::string(what) + " without END");
            return nullptr;
        }
        return &lines_[next_++];
    }

    // Collects the block in a local template and adds it to the set only after END. Lines may come
    // in any order; CONTROL may repeat and keeps its order, which is the tab order. Only RECT is
    // required, and what is left out keeps its default, such as 8 points for the font.
    bool ParseDialog(const Line& open) {
        if (!Count(open, 2))
            return false;
        const auto name = Name(open, 1);
        if (!name)
            return false;
        if (out_->FindDialog(*name))
            return Fail(open.number, "DIALOG " + *name + " given twice");
        const std::string what = "DIALOG " + *name;
        DialogTemplate dialog;
        dialog.name = *name;
        bool have_caption = false, have_rect = false, have_font = false, have_style = false;
        while (true) {
            const Line* line = Next(open, what);
            if (!line)
                return false;
            const auto once = [&](bool* seen) {
                if (*seen)
                    return Fail(line->number, std::string(line->tokens[0].text) + " given twice");
                *seen = true;
                return true;
            };
            if (Is(*line, 0, "END")) {
                if (!Count(*line, 1))
                    return false;
                break;
            } else if (Is(*line, 0, "CAPTION")) {
                if (!once(&have_caption) || !Count(*line, 2))
                    return false;
                const auto caption = Text(*line, 1, "caption");
                if (!caption)
                    return false;
                dialog.caption = *caption;
            } else if (Is(*line, 0, "RECT")) {
                if (!once(&have_rect) || !Count(*line, 5) ||
                    !Rect(*line, 1, &dialog.x, &dialog.y, &dialog.cx, &dialog.cy))
                    return false;
            } else if (Is(*line, 0, "FONT")) {
                if (!once(&have_font) || !Count(*line, 3))
                    return false;
                const auto points = Number(*line, 1, 1, 72, "font size");
                // The face is not looked at when the size is bad, since its own fault would
                // overwrite the message about the size.
                const auto face = points ? Text(*line, 2, "font face") : std::nullopt;
                if (!face)
                    return false;
                dialog.font_points = *points;
                dialog.font_face = *face;
            } else if (Is(*line, 0, "STYLE")) {
                if (!once(&have_style) || !Flags(*line, 1, kDialogStyles, &dialog.style))
                    return false;
            } else if (Is(*line, 0, "CONTROL")) {
                ControlTemplate control;
                if (!Control(*line, &control))
                    return false;
                // Id -1 means none, so several controls may share it; every other id, 0 included,
                // must be unique within its dialog.
                for (const ControlTemplate& other : dialog.controls)
                    if (control.id != -1 && other.id == control.id)
                        return Fail(line->number,
                                    "control id " + std::to_string(control.id) + " given twice");
                dialog.controls.push_back(std::move(control));
            } else {
                return Fail(line->number, "unknown keyword '" + std::string(line->tokens[0].text) +
                                              "' in " + what);
            }
        }
        // Can be told only after END, as RECT may stand anywhere in the block. A rectangle of
        // zeros is accepted when written out, so the flag decides, not the values.
        if (!have_rect)
            return Fail(open.number, what + " without RECT");
        out_->dialogs.push_back(std::move(dialog));
        return true;
    }

    // Reads four tokens from i on, which the caller has made sure exist. Each step runs only if
    // the one before gave a value, so the first bad number keeps its message, and the outputs are
    // written only when all four are good. Width and height may be 0 but not negative.
    bool Rect(const Line& line, std::size_t i, int* x, int* y, int* cx, int* cy) {
        const auto vx = Number(line, i, -32768, 32767, "x");
        const auto vy = vx ? Number(line, i + 1, -32768, 32767, "y") : std::nullopt;
        const auto vcx = vy ? Number(line, i + 2, 0, 32767, "width") : std::nullopt;
        const auto vcy = vcx ? Number(line, i + 3, 0, 32767, "height") : std::nullopt;
        if (!vcy)
            return false;
        *x = *vx;
        *y = *vy;
        *cx = *vcx;
        *cy = *vcy;
        return true;
    }

    // CONTROL id kind "text" x y cx cy style...
    bool Control(const Line& line, ControlTemplate* control) {
        if (line.tokens.size() < 8)
            return Fail(line.number, "CONTROL takes id, kind, text, x, y, width and height");
        const auto id = Number(line, 1, -1, 65535, "control id");
        if (!id)
            return false;
        control->id = *id;
        const NamedKind* kind = nullptr;
        for (const NamedKind& k : kKinds)
            if (!line.tokens[2].quoted && k.name == line.tokens[2].text)
                kind = &k;
        if (!kind)
            return Fail(line.number,
                        "unknown control kind '" + std::string(line.tokens[2].text) + "'");
        control->kind = kind->kind;
        const auto text = Caption(line, 3, "control text", &control->mnemonic);
        if (!text)
            return false;
        control->text = *text;
        if (!Rect(line, 4, &control->x, &control->y, &control->cx, &control->cy) ||
            !Flags(line, 8, kControlStyles, &control->style))
            return false;
        const bool button =
            control->kind == ControlKind::kPushButton || control->kind == ControlKind::kHelpButton;
        if (!button && (control->style & kButtonOnly))
            return Fail(line.number, "button style on a control that is no push button");
        const unsigned faces = control->style & kFaces;
        // Subtracting 1 flips the lowest set bit and those below it, so the result is nonzero only
        // with two or more faces. kBitmapFace with kOkFace is 4096 + 131072 = 135168, and 135168 &
        // 135167 leaves 131072, a fault. One face or none gives 0.
        if (faces & (faces - 1))
            return Fail(line.number, "more than one face on one button");
        return true;
    }

    // The menu joins the set only once MenuItems has met its END. A menu without items is
    // accepted, unlike a POPUP.
    bool ParseMenu(const Line& open) {
        if (!Count(open, 2))
            return false;
        const auto name = Name(open, 1);
        if (!name)
            return false;
        if (out_->FindMenu(*name))
            return Fail(open.number, "MENU " + *name + " given twice");
        MenuTemplate menu;
        menu.name = *name;
        if (!MenuItems(open, "MENU " + *name, 1, &menu.items))
            return false;
        out_->menus.push_back(std::move(menu));
        return true;
    }

    // The items of a menu or popup, up to its END.
    bool MenuItems(const Line& open, const std::string& what, int depth,
                   std::vector<MenuItem>* items) {
        // Lines come from the shared cursor, so when the call for a popup returns, the popup's END
        // has been used up and this loop goes on with the line after it. After a fault the
        // half-filled list is dropped with the menu being built.
        while (true) {
            const Line* line = Next(open, what);
            if (!line)
                return false;
            if (Is(*line, 0, "END"))
                return Count(*line, 1);
            MenuItem item;
            if (Is(*line, 0, "ITEM")) {
                if (line->tokens.size() < 3 || line->tokens.size() > 5)
                    return Fail(line->number,
                                "ITEM takes a text, a command, 'disabled' and 'checkable'");
                const auto text = Caption(*line, 1, "item text", &item.mnemonic);
                // Commands start at 1, which leaves 0 to popups and separators.
                const auto command = text ? Number(*line, 2, 1, 65535, "command") : std::nullopt;
                if (!command)
                    return false;
                item.text = *text;
                item.command = *command;
                for (std::size_t i = 3; i < line->tokens.size(); ++i) {
                    // Points at the member the word sets, so one test finds a repeat of either
                    // style and one assignment sets it. The two may come in either order.
                    bool* style = Is(*line, i, "disabled")    ? &item.disabled
                                  : Is(*line, i, "checkable") ? &item.checkable
                                                              : nullptr;
                    if (!style)
                        return Fail(line->number, "unknown item style '" +
                                                      std::string(line->tokens[i].text) + "'");
                    if (*style)
                        return Fail(line->number, "item style '" +
                                                      std::string(line->tokens[i].text) +
                                                      "' given twice");
                    *style = true;
                }
            } else if (Is(*line, 0, "SEPARATOR")) {
                if (!Count(*line, 1))
                    return false;
                item.separator = true;
            } else if (Is(*line, 0, "POPUP")) {
                if (line->tokens.size() < 2 || line->tokens.size() > 3)
                    return Fail(line->number, "POPUP takes a text and 'right'");
                if (depth >= kMaxMenuDepth)
                    return Fail(line->number, "popups nested too deep");
                const auto text = Caption(*line, 1, "popup text", &item.mnemonic);
                if (!text)
                    return false;
                item.text = *text;
                if (line->tokens.size() == 3) {
                    if (!Is(*line, 2, "right"))
                        return Fail(line->number, "unknown popup style '" +
                                                      std::string(line->tokens[2].text) + "'");
                    item.right_justified = true;
                }
                if (!MenuItems(*line, "POPUP \"" + item.text + "\"", depth + 1, &item.items))
                    return false;
                if (item.items.empty())
                    return Fail(line->number, "POPUP without items");
            } else {
                return Fail(line->number, "unknown keyword '" + std::string(line->tokens[0].text) +
                                              "' in " + what);
            }
            items->push_back(std::move(item));
        }
    }

    // A key is kept as text: its length must be 1 to 64 bytes, but whether it names a real key is
    // not decided here. Several keys may share a command, but no key may repeat; keys compare byte
    // for byte, so F1 and f1 differ.
    bool ParseAccelerators(const Line& open) {
        if (!Count(open, 2))
            return false;
        const auto id = Number(open, 1, 1, 65535, "accelerator table id");
        if (!id)
            return false;
        if (out_->FindAccelerators(*id))
            return Fail(open.number, "ACCELERATORS " + std::to_string(*id) + " given twice");
        const std::string what = "ACCELERATORS " + std::to_string(*id);
        AcceleratorTable table;
        table.id = *id;
        while (true) {
            const Line* line = Next(open, what);
            if (!line)
                return false;
            if (Is(*line, 0, "END")) {
                if (!Count(*line, 1))
                    return false;
                break;
            }
            if (!Is(*line, 0, "KEY"))
                return Fail(line->number, "unknown keyword '" + std::string(line->tokens[0].text) +
                                              "' in " + what);
            if (!Count(*line, 3))
                return false;
            const auto key = Text(*line, 1, "key");
            const auto command = key ? Number(*line, 2, 1, 65535, "command") : std::nullopt;
            if (!command)
                return false;
            if (key->empty() || key->size() > kMaxName)
                return Fail(line->number, "bad key name");
            for (const Accelerator& other : table.entries)
                if (other.key == *key)
                    return Fail(line->number, "key " + *key + " given twice");
            table.entries.push_back({*key, *command});
        }
        out_->accelerators.push_back(std::move(table));
        return true;
    }

    std::string_view script_;
    ResourceSet* out_;
    std::string* error_;
    std::vector<Line> lines_;
    // A deque, because adding at its end leaves the strings already there in place. A vector could
    // move them as it grew, and a short string may hold its characters within itself, so earlier
    // tokens would view freed memory.
    std::deque<std::string> unescaped_; // the texts with escapes, that tokens view
    // Index of the next unread line; only Run and Next advance it.
    std::size_t next_ = 0;
};

} // namespace

// The pointer leads into the dialogs vector and goes stale when that grows or is replaced. The
// parser also calls this on the set it is still filling, to refuse a name that differs from an
// earlier one only in case.
const DialogTemplate* ResourceSet::FindDialog(std::string_view name) const {
    for (const DialogTemplate& dialog : dialogs)
        if (EqualIgnoringAsciiCase(dialog.name, name))
            return &dialog;
    return nullptr;
}

const MenuTemplate* ResourceSet::FindMenu(std::string_view name) const {
    for (const MenuTemplate& menu : menus)
        if (EqualIgnoringAsciiCase(menu.name, name))
            return &menu;
    return nullptr;
}

const AcceleratorTable* ResourceSet::FindAccelerators(int id) const {
    for (const AcceleratorTable& table : accelerators)
        if (table.id == id)
            return &table;
    return nullptr;
}

// Parses into a local set, so *out keeps its former content on any failure. The result owns copies
// of its texts, and the script need not outlive the call. error may be null; otherwise it is
// emptied on success, so that no old message remains.
bool ParseResources(std::string_view script, ResourceSet* out, std::string* error) {
    ResourceSet parsed;
    Parser parser(script, &parsed, error);
    if (!parser.Run())
        return false;
    *out = std::move(parsed);
    if (error)
        error->clear();
    return true;
}
