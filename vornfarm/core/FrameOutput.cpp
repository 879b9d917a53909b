/*
 * Works out the file paths of a job's frames from its package and name. The output entry is split
 * into patterns that are unwrapped, made absolute and confined to the state folder; an agenda
 * item's name is separately expanded to frame numbers, and a pattern plus a number gives a path.
 * The functions keep no state beyond their compiled expressions and only compute text, creating no
 * files or folders.
 */
#include "FrameOutput.h"

#include "WireText.h"

#include "VnJob.h"
#include "VnPackage.h"

#include <QDir>
#include <QRegularExpression>

namespace vornfarm {

namespace {

// Depth first, first match wins: a match nested under an earlier child is found before a later
// direct child of the same name. The starting node itself is not tested.
const VnPackage* findPackageNode(const VnPackage& node, const VnString& name)
{
    for (int i = 0; i < node.childCount(); ++i) {
        const VnPackage* child = node.child(i);
        if (child->name() == name)
            return child;
        if (const VnPackage* deeper = findPackageNode(*child, name))
            return deeper;
    }
    return nullptr;
}

// A file name made of the job's name: only characters that are safe everywhere.
QString fileStem(const QString& name)
{
    QString stem;
    for (QChar c : name)
        stem += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ||
                        c == QLatin1Char('_') || c == QLatin1Char('.')
                    ? c
                    : QLatin1Char('_');
    // Leading dots go so that the file is not hidden; "..my job" becomes "my_job", and "..." ends
    // up as "frame".
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("frame") : stem;
}

} // namespace

QString FrameOutput::insideStateDir(const QString& stateDir, const QString& path)
{
    // A submitted path must not make the farm write anywhere on the machine: one outside the
    // state folder lands under its "outside" folder, at the same path ("/" and ".." cannot
    // climb out of it).
    QStringList parts;
    // For "/srv/../../data/x" the second ".." finds the list empty, leaving "/data/x", which
    // becomes outside/data/x under the state folder.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast(); // ".." at the root stays there
        else if (part != QLatin1String("."))
            parts.append(part);
    }
    const QString clean = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    const QString root = QDir::cleanPath(stateDir);
    if (clean.startsWith(root + QLatin1Char('/')))
        return clean;
    return root + QStringLiteral("/outside") + clean;
}

QString FrameOutput::jobFolder(const QString& stateDir, int jobId)
{
    return stateDir + QStringLiteral("/frames/") + QString::number(jobId);
}

QString FrameOutput::packageValue(const VnJob& job, const QString& name)
{
    const VnPackage root = job.package();
    const VnPackage* node = findPackageNode(root, toWire(name));
    return node ? fromWire(node->value()) : QString();
}

QStringList FrameOutput::patterns(const VnJob& job, const QString& stateDir,
                                  const QString& defaultExtension)
{
    static const QRegularExpression converted(
        QStringLiteral("^\\s*VN_CONVERT_PATH\\(\"(.*)\"\\)\\s*$"));
    QString text = packageValue(job, QStringLiteral("output"));
    if (text.isEmpty())
        text = packageValue(job, QStringLiteral("outputPath"));
    const QString folder = jobFolder(stateDir, job.id());
    QStringList patterns;
    for (QString pattern : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = converted.match(pattern);
        if (match.hasMatch())
            pattern = match.captured(1);
        pattern = pattern.trimmed();
        if (pattern.isEmpty())
            continue;
        // The job folder goes in front before the confinement check, so for job 7 "../a.png"
        // resolves to frames/a.png in the state folder, not to outside.
        if (QDir::isRelativePath(pattern))
            pattern = folder + QLatin1Char('/') + pattern;
        patterns.append(insideStateDir(stateDir, pattern));
    }
    // Reached also for a text such as " , ", whose blank entries were all skipped.
    if (patterns.isEmpty())
        patterns.append(folder + QLatin1Char('/') + fileStem(fromWire(job.name())) +
                        QStringLiteral(".####.") + defaultExtension);
    return patterns;
}

QVector<int> FrameOutput::frames(const QString& workName, int order)
{
    static const QRegularExpression range(QStringLiteral("^\\s*(-?\\d+)\\s*(?:-\\s*(-?\\d+)"
                                                         "\\s*(?:x\\s*(\\d+)\\s*)?)?$"));
    const QRegularExpressionMatch match = range.match(workName);
    if (!match.hasMatch())
        return {order};
    bool firstOk = false;
    const int first = match.captured(1).toInt(&firstOk);
    if (!firstOk)
        return {order};
    if (match.captured(2).isEmpty())
        return {first};
    bool lastOk = false;
    const int last = match.captured(2).toInt(&lastOk);
    const int step = match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
    // A step too big for an int reads as 0 and, like "10-5", yields only the first frame; "1-10x4"
    // passes and gives 1, 5, 9.
    if (!lastOk || step < 1 || last < first)
        return {first};
    QVector<int> frames;
    // Counted in 64 bits, since adding the step near the top of the int range would overflow and
    // the loop might not end.
    for (qint64 frame = first; frame <= last && frames.size() < kMaxFramesPerItem; frame += step)
        frames.append(int(frame));
    return frames;
}

QString FrameOutput::path(const QString& pattern, int frame)
{
    static const QRegularExpression token(QStringLiteral("#+|%0?(\\d*)d"));
    QString result;
    int at = 0;
    QRegularExpressionMatchIterator it = token.globalMatch(pattern);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += pattern.mid(at, match.capturedStart() - at);
        const QString found = match.captured(0);
        // "####" gives width 4, so frame 7 becomes 0007; "%d" has no digits, reads as 0 and pads
        // nothing. Longer numbers are not cut, and the cap bounds the padding a pattern can ask
        // for.
        const int width =
            qMin(found.startsWith(QLatin1Char('#')) ? found.size() : match.captured(1).toInt(), 16);
        result += QStringLiteral("%1").arg(frame, width, 10, QLatin1Char('0'));
        at = match.capturedEnd();
    }
    // A pattern without a token comes back unchanged, so its frames share one path.
    return result + pattern.mid(at);
}

QString FrameOutput::resultText(const QStringList& paths)
{
    return QStringLiteral("(outputPaths=") + paths.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace vornfarm
