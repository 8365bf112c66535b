#pragma once

// The help file: Markdown text, split into topics. A topic starts at a line
//
//     <!-- topic KEY -->
//
// and runs to the next such line or the end of the file. KEY is a context number (2, 4, ...)
// or a name: "index" for the contents, "using-help" for how to use help. The first line of a
// topic that starts with "# " is its heading. Links between topics are written
// [text](topic:KEY).
//
// The file is read as the data files are: a regular file only, without blocking, at most
// kMaxFileBytes. A topic keeps its text up to a bound (kMaxTopicChars characters, kMaxTopicMarks
// lines and markup characters) and is cut at the line that passes it: the widget's Markdown
// import slows with the square of the list items, table rows and inline spans of one block,
// and the bound keeps the slowest topic well under a second.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

struct HelpTopic {
    QString key;
    QString heading;
    QString markdown; // the topic's text, its marker line left out
    bool cut = false; // the text stops at the bound; the rest is left out
};

class HelpFile {
public:
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxTopicChars = 64 * 1024;
    static constexpr qsizetype kMaxTopicMarks = 2000;

    // The topics of a help file's text, in file order. A second topic with a key already
    // used is left out; text before the first marker belongs to no topic.
    static HelpFile Parse(const QString& text);
    // Reads and parses a file; false when it is not a regular file, cannot be read or is
    // longer than kMaxFileBytes (it is then not read past the bound).
    bool Load(const QString& path);

    const std::vector<HelpTopic>& Topics() const { return topics_; }
    const HelpTopic* Find(const QString& key) const;

    // The keys of the topics that a topic's text links to, in the order of the links.
    static QStringList LinkedKeys(const QString& markdown);

private:
    std::vector<HelpTopic> topics_;
};

// Where a help file named `name` is looked for, in order: the working directory, the
// installed data folder (relative to the program's folder `program_dir`), and the program's
// folder itself (a build keeps its files beside the program). A name with a directory part
// stands alone.
QStringList HelpFileCandidates(const QString& name, const QString& working_dir,
                               const QString& program_dir);
// The first candidate that is a readable regular file; empty when there is none.
QString FindHelpFile(const QString& name, const QString& working_dir, const QString& program_dir);
