#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace ui {

// The frame-number field of a set of frame files: the last digit run of the first sorted name
// whose text differs in the second name.
struct FrameSequence
{
    QStringList files;      // the names, sorted
    QStringList frameTexts; // the field's characters in every sorted name
    QString pattern;        // the first name with the field as one "#"
    QString paddedPattern;  // the same with one "#" per digit
    int first = 0;
    int last = 0;
};

// Fewer than two names, or no differing digit run: only files is set.
FrameSequence detectFrameSequence(const QStringList& files);

// Key name to value, filled into viewer argument templates as "{KEY}".
using FrameKeys = QMap<QString, QString>;

// The FRAME_* keys of one group of frame files in one folder (two or more files: the sequence's
// range and hashed paths; one file: range 1 to 1 and the file's own path as hashed paths).
FrameKeys frameKeys(const QStringList& group);

// Every "{KEY}" token of a known key replaced by its value; other tokens stay as they are.
QString fillFrameKeys(const QString& text, const FrameKeys& keys);

// The viewer's arguments: the template (quote codes of the preference store turned back into
// quotes) is split into arguments first, honouring its quotes, and the keys are filled into each
// argument afterwards, so a value with blanks or quotes stays one argument.
QStringList viewerArguments(const QString& argumentTemplate, const FrameKeys& keys);

using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;

// Opens the frames in an external viewer: the paths are remapped for viewers, sorted and grouped
// by folder, and the viewer starts once per folder with that folder's keys, through the
// launcher (a detached program without a shell unless told otherwise). Answers how many starts
// succeeded.
int openFramesInViewer(const QString& executable, const QString& argumentTemplate,
                       const QStringList& outputPaths, const ProgramLauncher& launcher = {});

} // namespace ui
