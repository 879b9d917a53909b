#pragma once

#include "SimulatedWorkers.h"

#include <QString>
#include <QVector>
#include <cstdint>

namespace vornfarm {

class Model;
class Scheduler;

// The demo farm: a dozen workers in every state and three dozen jobs of four users in every
// state, their past played through the farm's events so that logs, history and images are
// there. Among them the awkward cases a client must bear: an RGBA EXR, outputs in two
// folders, a frame file that is missing, a garbage file with an image extension, an EXR
// sequence.
class DemoSeed
{
public:
    // What to do to an image once the images are written.
    struct Fixup
    {
        QString path;
        bool garbage = false; // false: remove the file
    };

    // The workers beside the local one; no files are touched.
    static void addWorkers(Model& model, const SimulatedWorkers::Naming& naming);
    // The jobs; the caller holds the write lock and writes the queued images afterwards,
    // then applies the fixups.
    static QVector<Fixup> addJobs(Model& model, Scheduler& scheduler, const QString& stateDir);
    // Applies the fixups after the images exist.
    static void applyFixups(const QVector<Fixup>& fixups);
};

} // namespace vornfarm
