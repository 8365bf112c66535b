/*
 * Splits a help text into topics at its marker lines and finds the file that holds it.
 * FindHelpFile picks a path, Load reads a file and hands its text to Parse, and Find then looks a
 * topic up by key. LinkedKeys lists the topics a piece of markdown refers to.
 */
#include "services/help/help_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef QUILLANE_DATA_FROM_PROGRAM
#define QUILLANE_DATA_FROM_PROGRAM "../share/quillane"
#endif

namespace {

// "<!-- topic KEY -->", blanks around allowed.
const QRegularExpression& MarkerLine() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*<!--\s*topic\s+(\S+)\s*-->\s*$)"));
    return re;
}

} // namespace

HelpFile HelpFile::Parse(const QString& text) {
    HelpFile file;
    HelpTopic* current = nullptr;
    bool skipping = false; // inside a topic whose key was used before
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QRegularExpressionMatch marker = MarkerLine().match(line);
        if (marker.hasMatch()) {
            const QString key = marker.captured(1);
            // The first topic with a key wins: the text under a later marker with the same key is
            // dropped up to the next marker.
            skipping = file.Find(key) != nullptr;
            current = nullptr;
            if (!skipping) {
                file.topics_.push_back({key, QString(), QString()});
                current = &file.topics_.back();
            }
            continue;
        }
        if (!current || skipping)
            continue;
        if (current->heading.isEmpty() && line.startsWith(QLatin1String("# ")))
            current->heading = line.mid(2).trimmed();
        current->markdown += line;
        current->markdown += QLatin1Char('\n');
    }
    return file;
}

// A file that cannot be opened leaves the topics loaded before as they were.
bool HelpFile::Load(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    *this = Parse(QString::fromUtf8(f.readAll()));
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
    // A name with a slash is looked for only as a path from working_dir; an absolute one stays as
    // it is.
    if (name.contains(QLatin1Char('/')))
        return {QDir(working_dir).filePath(name)};
    const QDir program(program_dir);
    // The order is the preference, as FindHelpFile takes the first readable one. With the default
    // setting and a program in /usr/bin, the second is /usr/share/quillane/ plus the name.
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
