#pragma once

#include <QString>
#include <QVariant>

namespace preference {

// One stored value of the central preference database: a key's value at one level for one user
// (or "!all"). Always held by std::shared_ptr; the manager hands out its cached instances.
class Preference
{
public:
    Preference(const QString& key, const QString& type, const QString& level, const QVariant& value,
               const QString& user, int version, bool mandate, int pipeline);

    QString key() const { return m_key; }
    QString type() const { return m_type; }
    QString level() const { return m_level; }
    QVariant value() const { return m_value; }
    QString user() const { return m_user; }
    QString description() const { return m_description; }
    QString comment() const { return m_comment; }
    int version() const { return m_version; }
    int pipeline() const { return m_pipeline; }
    bool isMandated() const { return m_mandate; }

    void setValue(const QVariant& value) { m_value = value; }
    void setLevel(const QString& level) { m_level = level; }
    void setUser(const QString& user) { m_user = user; }
    void setMandate(bool mandate) { m_mandate = mandate; }
    void setComment(const QString& comment) { m_comment = comment; }
    void setDescription(const QString& description) { m_description = description; }

private:
    QString m_key;
    QString m_type;
    QString m_level;
    QVariant m_value;
    QString m_user;
    QString m_description;
    QString m_comment;
    int m_version;
    int m_pipeline;
    bool m_mandate;
};

} // namespace preference
