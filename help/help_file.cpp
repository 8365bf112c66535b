#include "help/help_file.h"

#include "core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#ifndef QUILLANE_DATA_FROM_PROGRAM
#define QUILLANE_DATA_FROM_PROGRAM "../share/quillane"
#endif

namespace {

// "<!-- topic KEY -->", blanks around allowed.
const QRegularExpression& MarkerLine() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*<!--\s*topic\s+(\S+)\s*-->\s*$)"));
    return re;
}

bool IsMarkerLine(const QString& line, QString* key) {
    // Most lines hold no comment: the test before the expression keeps a large file quick.
    if (!line.contains(QLatin1String("<!--")))
        return false;
    const QRegularExpressionMatch marker = MarkerLine().match(line);
    if (!marker.hasMatch())
        return false;
    *key = marker.captured(1);
    return true;
}

// What a line costs the Markdown import beyond its characters: the line itself (a list item,
// a table row, a paragraph) and each character that can open or close an inline span, a
// cell, a quote or an HTML tag.
qsizetype Marks(const QString& line) {
    qsizetype marks = 1;
    for (QChar c : line)
        if (QStringView(u"*_`~[]<>|!&\\").contains(c))
            ++marks;
    return marks;
}

} // namespace

HelpFile HelpFile::Parse(const QString& text) {
    HelpFile file;
    QSet<QString> keys;
    HelpTopic* current = nullptr; // null before the first topic and inside a repeated one
    qsizetype marks = 0;
    QString fence; // the fence of the code block the topic is in, if any
    for (QStringView view : QStringView(text).split(u'\n')) {
        if (view.endsWith(u'\r'))
            view.chop(1);
        const QString line = view.toString();
        QString key;
        if (IsMarkerLine(line, &key)) {
            current = nullptr;
            if (!keys.contains(key)) {
                keys.insert(key);
                file.topics_.push_back({key, QString(), QString()});
                current = &file.topics_.back();
                marks = 0;
                fence.clear();
            }
            continue;
        }
        if (!current || current->cut)
            continue;
        marks += Marks(line);
        if (current->markdown.size() + line.size() + 1 > kMaxTopicChars || marks > kMaxTopicMarks) {
            current->cut = true;
            // A code block left open would take in the note that follows the cut.
            if (!fence.isEmpty())
                current->markdown += fence + QLatin1Char('\n');
            continue;
        }
        const QString opening = line.trimmed().left(3);
        if (opening == QLatin1String("```") || opening == QLatin1String("~~~"))
            fence = fence.isEmpty() ? opening : fence == opening ? QString() : fence;
        if (current->heading.isEmpty() && line.startsWith(QLatin1String("# ")))
            current->heading = line.mid(2).trimmed();
        current->markdown += line;
        current->markdown += QLatin1Char('\n');
    }
    return file;
}

bool HelpFile::Load(const QString& path) {
    const FileBytes file = ReadRegularFile(QFile::encodeName(path).constData(), kMaxFileBytes);
    if (file.result != FileOpenResult::kOpened || file.failed || file.longer)
        return false;
    *this = Parse(QString::fromUtf8(file.bytes.data(), static_cast<qsizetype>(file.bytes.size())));
    return true;
}

const HelpTopic* HelpFile::Find(const QString& key) const {
    for (const HelpTopic& topic : topics_)
        if (topic.key == key)
            return &topic;
    return nullptr;
}

QStringList HelpFile::LinkedKeys(const QString& markdown) {
    static const QRegularExpression link(QStringLiteral(R"(\]\(topic:([^)\s]+)\))"));
    QStringList keys;
    for (const QRegularExpressionMatch& m : link.globalMatch(markdown))
        keys << m.captured(1);
    return keys;
}

QStringList HelpFileCandidates(const QString& name, const QString& working_dir,
                               const QString& program_dir) {
    if (name.contains(QLatin1Char('/')))
        return {QDir(working_dir).filePath(name)};
    const QDir program(program_dir);
    return {
        QDir(working_dir).filePath(name),
        QDir::cleanPath(program.filePath(QStringLiteral(QUILLANE_DATA_FROM_PROGRAM "/") + name)),
        program.filePath(name),
    };
}

QString FindHelpFile(const QString& name, const QString& working_dir, const QString& program_dir) {
    for (const QString& path : HelpFileCandidates(name, working_dir, program_dir)) {
        const QFileInfo info(path);
        if (info.isFile() && info.isReadable())
            return path;
    }
    return QString();
}
