/*
 * Starts an external viewer on a set of output frames and works out the arguments it gets.
 * openFramesInViewer sorts the remapped paths and cuts them into runs of one folder; frameKeys
 * describes each run, and asks detectFrameSequence for the frame range and hashed names when the
 * run has two or more files. viewerArguments then fills those keys into the template, and the
 * launcher receives the finished argument list.
 */
#include "ui/ExternalViewerLaunch.h"

#include "util/Desktop.h"
#include "util/StringHelpers.h"
#include "util/ViewerPath.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ui {

FrameSequence detectFrameSequence(const QStringList& files)
{
    FrameSequence sequence;
    sequence.files = files;
    std::sort(sequence.files.begin(), sequence.files.end());
    if (sequence.files.size() < 2)
        return sequence;

    const QString& firstName = sequence.files.at(0);
    const QString& secondName = sequence.files.at(1);
    static const QRegularExpression digitRun(QStringLiteral("(\\d+)"));
    int position = -1;
    int length = 0;
    auto runs = digitRun.globalMatch(firstName);
    while (runs.hasNext()) {
        const QRegularExpressionMatch run = runs.next();
        // The second name is read at the position and width the run has in the first, and a later
        // differing run overwrites an earlier one. For "s1_v2.0001.exr" and "s1_v2.0002.exr" the
        // runs "1" and "2" are equal, so the field is "0001", at position 6 with length 4.
        if (secondName.mid(run.capturedStart(), run.capturedLength()) != run.captured()) {
            position = run.capturedStart();
            length = run.capturedLength();
        }
    }
    if (position < 0)
        return sequence;

    // Those names give "s1_v2.#.exr" and "s1_v2.####.exr". Each replace works on a copy, since it
    // changes the string in place.
    sequence.pattern = QString(firstName).replace(position, length, QStringLiteral("#"));
    sequence.paddedPattern =
        QString(firstName).replace(position, length, QString(length, QLatin1Char('#')));
    QList<int> numbers;
    for (const QString& file : std::as_const(sequence.files)) {
        // Position and length come from the first name, so every name has to share its layout up
        // to the end of the field.
        const QString text = file.mid(position, length);
        sequence.frameTexts << text;
        numbers << text.toInt();
    }
    std::sort(numbers.begin(), numbers.end());
    sequence.first = numbers.first();
    sequence.last = numbers.last();
    return sequence;
}

FrameKeys frameKeys(const QStringList& group)
{
    FrameKeys keys;
    if (group.isEmpty())
        return keys;
    const QFileInfo first(group.first());
    keys.insert(QStringLiteral("FRAME_PATH"), first.absolutePath());
    keys.insert(QStringLiteral("FRAME_FILEPATH"), first.absoluteFilePath());
    keys.insert(QStringLiteral("FRAME_FILENAME"), first.fileName());
    // "shot.0001.exr" has the base name "shot", up to the first dot, and the extension "exr",
    // after the last one.
    keys.insert(QStringLiteral("FRAME_BASENAME"), first.baseName());
    keys.insert(QStringLiteral("FRAME_EXTENSION"), first.suffix());
    if (group.size() == 1) {
        keys.insert(QStringLiteral("FRAME_START"), QStringLiteral("1"));
        keys.insert(QStringLiteral("FRAME_END"), QStringLiteral("1"));
        keys.insert(QStringLiteral("FRAME_HASHED_FILEPATH"), first.absoluteFilePath());
        keys.insert(QStringLiteral("FRAME_PADDED_HASH_FILEPATH"), first.absoluteFilePath());
        return keys;
    }
    const FrameSequence sequence = detectFrameSequence(group);
    keys.insert(QStringLiteral("FRAME_START"), QString::number(sequence.first));
    keys.insert(QStringLiteral("FRAME_END"), QString::number(sequence.last));
    keys.insert(QStringLiteral("FRAME_HASHED_FILEPATH"), sequence.pattern);
    keys.insert(QStringLiteral("FRAME_PADDED_HASH_FILEPATH"), sequence.paddedPattern);
    return keys;
}

QString fillFrameKeys(const QString& text, const FrameKeys& keys)
{
    // One pass over the template: a value is never searched again, so a path that happens to
    // hold "{FRAME_END}" arrives as it is.
    static const QRegularExpression token(QStringLiteral("\\{([^{}]*)\\}"));
    QString result;
    int done = 0;
    auto matches = token.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const auto value = keys.constFind(match.captured(1));
        // done stays where it is, so the unknown token is copied with the text before the next
        // known one. In "-r {X} {FRAME_END}" with FRAME_END 20, the first append takes "-r {X} ",
        // the second "20", and done becomes 18.
        if (value == keys.constEnd())
            continue;
        result += text.midRef(done, match.capturedStart() - done);
        result += value.value();
        done = match.capturedEnd();
    }
    return result + text.midRef(done);
}

QStringList viewerArguments(const QString& argumentTemplate, const FrameKeys& keys)
{
    QStringList arguments = ::util::splitArguments(::util::decodeQuotes(argumentTemplate));
    for (QString& argument : arguments)
        argument = fillFrameKeys(argument, keys);
    return arguments;
}

int openFramesInViewer(const QString& executable, const QString& argumentTemplate,
                       const QStringList& outputPaths, const ProgramLauncher& launcher)
{
    QStringList paths;
    for (const QString& path : outputPaths)
        paths << ::util::remapViewerPath(path);
    std::sort(paths.begin(), paths.end());

    const ProgramLauncher start = launcher ? launcher : ProgramLauncher(::util::startDetachedProgram);
    int started = 0;
    for (int begin = 0; begin < paths.size();) {
        const QString folder = QFileInfo(paths.at(begin)).path();
        int end = begin + 1;
        // Only neighbours are compared, which is why the paths are sorted first. "/a/1.exr",
        // "/a/2.exr" and "/b/1.exr" give the ranges 0 to 2 and 2 to 3, end excluded, and so two
        // starts.
        while (end < paths.size() && QFileInfo(paths.at(end)).path() == folder)
            ++end;
        const FrameKeys keys = frameKeys(paths.mid(begin, end - begin));
        if (start(executable, viewerArguments(argumentTemplate, keys)))
            ++started;
        begin = end;
    }
    return started;
}

} // namespace ui
