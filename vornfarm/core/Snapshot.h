#pragma once

#include <QString>

namespace vornfarm {

class Model;

// The farm's state on disk. "farm.snapshot" holds a header line, the settings (next job id,
// seed, clock, users) as JSON, the binary encodings of the jobs (lists included, in chunks), the
// workers and the history, and a SHA-256 of all of it; it is written to a temporary file, synced
// and renamed, so a crash leaves the old one whole. "farm.json" repeats the settings for people
// to read; loading never needs it. Secrets are not saved.
class Snapshot
{
public:
    static QString snapshotFile(const QString& stateDir);
    static QString settingsFile(const QString& stateDir);
    static bool exists(const QString& stateDir);

    // Takes the model's read lock itself, a slice of records at a time, so that requests and
    // ticks go on while a large farm is written; each record is saved whole.
    static bool save(const Model& model, const QString& stateDir, int randomSeed, QString* error);
    // Replaces the model's jobs, workers, history and users. The worker named localName is
    // the local one; when the snapshot has none of that name, the local worker given is
    // put first. The caller holds the write lock. A snapshot that is damaged (truncated,
    // altered, of an unknown form) leaves the model untouched and sets *damaged.
    static bool load(Model& model, const QString& stateDir, const QString& localName,
                     QString* error, bool* damaged = nullptr);
    // Renames a damaged snapshot so that it is kept but never loaded or overwritten; returns
    // the new path, or an empty text when it could not be moved.
    static QString moveAside(const QString& stateDir);
    static QString moveAsideFile(const QString& path);

    // Other files of the state folder kept the same way: magic, body and a SHA-256 of both,
    // written to a temporary file, synced and renamed.
    static bool writeSealed(const QString& path, const QByteArray& magic, const QByteArray& body,
                            QString* error);
    // Empty text with *body set when bytes are such a file, whole; otherwise what is wrong.
    static QString readSealed(const QByteArray& bytes, const QByteArray& magic, QByteArray* body);
};

} // namespace vornfarm
