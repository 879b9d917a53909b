#pragma once

#include <QString>
#include <QVariantMap>

namespace plugin::integration {

// Registers the record classes and `VornUI` in `PythonQt.tsm` (before the interpreter starts):
// the one registration call of the program's scripting types.
void registerBindings();
// `Argument`, `SubmissionView` and `SubmissionJob`: the submission form as plugins see it.
void registerSubmissionBindings();

// What `VornUI` answers, usable without Python.
QString mapOutputPath(const QString& outputPath);
QVariantMap configValues();
QVariantMap themeColors();
QVariant pipelineVariable(const QString& variableName);

} // namespace plugin::integration
