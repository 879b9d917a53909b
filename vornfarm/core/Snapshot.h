#pragma once

#include <QString>

namespace vornfarm {

class Model;

// The farm's state on disk: "farm.snapshot" holds the binary encodings of a job list (lists
// included), a host list and a history list, each behind its length as a big-endian int32;
// "farm.json" the next job id, the seed, the clock and the users. Secrets are not saved.
class Snapshot
{
public:
    static QString snapshotFile(const QString& stateDir);
    static QString settingsFile(const QString& stateDir);
    static bool exists(const QString& stateDir);

    // The caller holds the model's lock (reading is enough).
    static bool save(const Model& model, const QString& stateDir, int randomSeed, QString* error);
    // Replaces the model's jobs, workers, history and users. The worker named localName is
    // the local one; when the snapshot has none of that name, the local worker given is
    // put first. The caller holds the write lock.
    static bool load(Model& model, const QString& stateDir, const QString& localName,
                     QString* error);
};

} // namespace vornfarm
