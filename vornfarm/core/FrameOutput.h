#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class VnJob;

namespace vornfarm {

// Where a job's frames go: its output patterns and the frame numbers of its agenda items.
class FrameOutput
{
public:
    // Most frames one agenda item stands for; a longer run is cut here.
    static constexpr int kMaxFramesPerItem = 1000;

    // The package entry "output" (else "outputPath"), with VN_CONVERT_PATH("...") unwrapped,
    // split at ","; without one, <state>/frames/<job>/<job name>.####.<extension>. Relative
    // patterns count from the job's frame folder; every pattern ends up inside the state
    // folder (see insideStateDir).
    static QStringList patterns(const VnJob& job, const QString& stateDir,
                                const QString& defaultExtension);
    // A value of the job's package, found by name anywhere under its root; empty when absent.
    static QString packageValue(const VnJob& job, const QString& name);
    // The frames of an agenda item named "N", "A-B" or "A-BxS"; any other name stands for the
    // item's own order number.
    static QVector<int> frames(const QString& workName, int order);
    // The pattern with the frame number: a run of "#" padded to its length, "%0Nd" to N, "%d".
    static QString path(const QString& pattern, int frame);
    // "(outputPaths=<p1>,<p2>,...)", the result text of a finished frame.
    static QString resultText(const QStringList& paths);

    static QString jobFolder(const QString& stateDir, int jobId);
    // The path itself when it lies inside the state folder, else the same path under
    // <state>/outside.
    static QString insideStateDir(const QString& stateDir, const QString& path);
};

} // namespace vornfarm
