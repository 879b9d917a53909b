/*
 * Builds one preference value and requires a key and a type for it. The two checks run after the
 * members are set; level, user and value are not checked, and description and comment stay empty
 * until their setters are called.
 */
#include "preference/Preference.h"

#include "util/Assert.h"

namespace preference {

Preference::Preference(const QString& key, const QString& type, const QString& level,
                       const QVariant& value, const QString& user, int version, bool mandate,
                       int pipeline)
    : m_key(key)
    , m_type(type)
    , m_level(level)
    , m_value(value)
    , m_user(user)
    , m_version(version)
    , m_pipeline(pipeline)
    , m_mandate(mandate)
{
    exception::assertCondition(!key.isEmpty(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Preference key cannot be empty"));
    exception::assertCondition(!type.isEmpty(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Preference type cannot be empty"));
}

} // namespace preference
