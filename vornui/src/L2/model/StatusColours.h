#pragma once

#include <QColor>
#include <QString>

#include <functional>

namespace model {

// The background colour of a job status text, as the current theme holds it. Models read it
// here because they know no widget; the theme manager registers itself as the source.
using StatusColourSource = std::function<QColor(const QString& status)>;

// Replaces the source; an empty one restores the default. GUI thread.
void setJobStatusColourSource(StatusColourSource source);
// An invalid colour when the source holds none for the status, and always without a source.
QColor jobStatusColour(const QString& status);

} // namespace model
