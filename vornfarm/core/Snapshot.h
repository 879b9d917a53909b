#pragma once

#include <QString>

namespace vornfarm {

class Model;

// The farm's state on disk. "farm.snapshot" holds a header line, the settings (next job id,
// seed, clock, users) as JSON, the binary encodings of the jobs (lists included, in parts), the
// workers and the history, and a SHA-256 of all of it; it is written to a temporary file, synced
// and renamed, so a crash or a failed save leaves the old one whole. It is read a part at a time,
// so its size is bounded by the disk only. "farm.json" repeats the settings for people to read;
// loading never needs it. Secrets are not saved.
class Snapshot
{
public:
    // How the snapshot is cut and read: a part of jobs holds at most partBytes of encoding (a
    // larger job goes in a part of its own), and loading reads at most readBytes at a time.
    struct Bounds
    {
        qint64 partBytes = qint64(64) << 20;
        qint64 readBytes = qint64(64) << 20;
    };
    static Bounds bounds();
    // For tests, to meet the bounds with small data; 0 or less restores a default.
    static void setBounds(const Bounds& bounds);

    static QString snapshotFile(const QString& stateDir);
    static QString settingsFile(const QString& stateDir);
    static bool exists(const QString& stateDir);

    // Takes the model's read lock itself, a slice of records at a time, so that requests and
    // ticks go on while a large farm is written; each record is saved whole. A save that
    // cannot complete (a write error, memory running out) returns false with *error set and
    // leaves the previous snapshot as it was.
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
