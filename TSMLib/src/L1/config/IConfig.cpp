/*
 * Carries what preferences of every storage kind share and leaves the reading and writing itself
 * to the virtual load() and store(). A read takes a non-empty environment variable first and
 * otherwise lets load() refresh m_value; a write puts the value into m_value, calls store() and
 * then signals. A prototype makes further values of its kind through create(), which relies on
 * newInstance().
 */
#include "config/IConfig.h"

#include "util/Assert.h"
#include "util/Constants.h"
#include "util/ValueTypes.h"

#include <QtGlobal>

namespace config {

namespace {

const QString kEnvironmentVariableFormat = QStringLiteral("VORNUI_%1");

#ifdef Q_OS_WIN
constexpr QChar kEnvironmentListSeparator = QLatin1Char(';');
#else
constexpr QChar kEnvironmentListSeparator = QLatin1Char(':');
#endif

// Rights and security switches: anyone who can set an environment variable could grant
// themselves administration or turn security off.
bool isSecurityRelevant(const QString& key)
{
    return key == QLatin1String("VORN_IS_ADMIN") || key.startsWith(QLatin1String("SEC_"));
}

} // namespace

IConfig::IConfig(const ConfigDefinition& definition)
    : m_definition(definition)
{
    // Values of the program's own types compare by content only once they are registered.
    util::registerValueTypes();
    if (isSecurityRelevant(definition.key))
        m_environmentOverride = false;
}

IConfig::~IConfig() = default;

QString IConfig::environmentVariableName(const QString& key)
{
    return kEnvironmentVariableFormat.arg(key);
}

QVariant IConfig::value()
{
    if (m_environmentOverride) {
        const QString text = QString::fromUtf8(
            qgetenv(environmentVariableName(m_definition.key).toLocal8Bit().constData()));
        // A variable set to nothing counts as unset. With the colon as separator "a:b" becomes the
        // list a, b, while "12" stays a string that callers have to convert.
        if (!text.isEmpty()) {
            m_value = text.contains(kEnvironmentListSeparator)
                          ? QVariant(text.split(kEnvironmentListSeparator))
                          : QVariant(text);
            return m_value;
        }
    }
    load();
    return m_value;
}

void IConfig::markModifiedBy(const QVariant& value)
{
    // Only ever sets the flag: going back to the earlier value leaves it set until
    // clearModified().
    if (value != m_value)
        m_modified = true;
}

void IConfig::setValue(const QVariant& value, bool silent)
{
    // The comparison needs the old m_value, so it precedes the assignment; store() takes no
    // argument, so the assignment precedes that.
    markModifiedBy(value);
    m_value = value;
    store();
    if (!silent)
        emit valueChanged(value);
}

std::shared_ptr<IConfig> IConfig::create(const ConfigDefinition& definition) const
{
    exception::assertCondition(
        definition.defaultValue.userType() != QMetaType::Float, QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("Float config types are not supported, use doubles (%1::%2::%3).")
            .arg(definition.area, definition.key, definition.label));
    std::shared_ptr<IConfig> created = newInstance(definition);
    // A null from newInstance() is passed on to the caller.
    if (created)
        created->setVisible(definition.visible);
    return created;
}

void IConfig::apply()
{
    if (!m_apply)
        return;
    try {
        m_apply(this);
    } catch (...) {
        // A failing apply function leaves the preference as it is; the value itself is stored.
    }
}

void IConfig::setApplyFunction(const ApplyFunction& function)
{
    m_apply = function;
}

QVariant IConfig::attribute(const QString& name) const
{
    return m_attributes.value(name);
}

void IConfig::setAttribute(const QString& name, const QVariant& value)
{
    m_attributes.insert(name, value);
}

void IConfig::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    emit readOnlySet(readOnly);
}

QString IConfig::toolTipText() const
{
    return QString();
}

QString IConfig::valueTypeName() const
{
    // Follows the value held now, so an environment override of "12" makes this QString even where
    // the default is a number.
    return QString::fromLatin1(m_value.typeName());
}

ConfigDefinition IConfig::prototypeDefinition()
{
    ConfigDefinition definition;
    definition.area = CONFIG_AREA_INTERNAL;
    definition.defaultValue = false;
    return definition;
}

} // namespace config
