#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace config {

// One stored preference as a central configuration value sees it: a copy, never shared.
struct CentralValue
{
    QVariant value;
    QString typeName;
    QString level;
    QString comment;
    bool mandated = false;
};

// The central preference store as the foundation needs it. The preference library implements it
// and registers it at start-up; without a registered store every central value is unavailable.
//
// Writers answer whether the store took the change. A lost connection is announced by
// connectionLost() (and its return by connectionRestored()); both may be emitted on any thread
// and reach the internal settings queued, on their own thread, never in the middle of an
// operation.
class ICentralStore : public QObject
{
    Q_OBJECT

public:
    ~ICentralStore() override;

    // The user's effective value of the key. A listed key without any value gets the default
    // (when it is valid) as its value for everybody. Empty when there is none.
    virtual std::optional<CentralValue> value(const QString& key, const QString& user,
                                              const QVariant& defaultValue) = 0;
    // Lists the key; a key that is already listed (also by another client just now) is fine.
    virtual bool addKey(const QString& key, const QString& description,
                        const QString& typeName) = 0;
    // The user's own value of the key, at the user level, never mandated.
    virtual bool storeUserValue(const QString& key, const QString& user, const QVariant& value) = 0;
    // A value for everybody at one of the levels above the user's.
    virtual bool storeLevelValue(const QString& key, const QString& level, const QVariant& value,
                                 bool mandated, const QString& comment) = 0;
    // Only the user's own row counts; values for everybody never do.
    virtual bool hasUserValue(const QString& key, const QString& user) = 0;
    virtual bool removeUserValue(const QString& key, const QString& user) = 0;

    // Makes the store the one of the process (null unregisters it) and lets the internal
    // settings follow its connection.
    static void registerStore(const std::shared_ptr<ICentralStore>& store);
    static ICentralStore* instance();

    // Central values tell of their writes here, so that one place can show them to the user.
    void reportWriteFailed(const QString& message) { emit writeFailed(message); }
    void reportWriteRetried() { emit writeRetried(); }

signals:
    void connectionLost(const QString& reason);
    void connectionRestored();
    // A value the user set was not saved; it is kept and tried again.
    void writeFailed(const QString& message);
    // A value kept after a failed write has now been saved.
    void writeRetried();
};

} // namespace config
