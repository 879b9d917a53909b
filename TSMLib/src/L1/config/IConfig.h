#pragma once

#include "config/ConfigDefinition.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace config {

// The live value behind one preference: a copy of its definition, the current value, the flags
// the settings view uses, and a storage kind (the pack classes) that reads and writes it. Every
// read consults the environment variable "VORNUI_<key>" first. Used from the GUI thread.
class IConfig : public QObject
{
    Q_OBJECT

public:
    using ApplyFunction = std::function<void(IConfig*)>;

    explicit IConfig(const ConfigDefinition& definition);
    ~IConfig() override;

    // The environment variable, else the kind's store (which falls back to the default).
    QVariant value();
    // The value as last read or set; neither the environment nor the store is consulted.
    QVariant currentValue() const { return m_value; }
    // Stores the value and, unless silent, emits valueChanged (also when it did not change).
    void setValue(const QVariant& value, bool silent = false);

    // A new value of this one's kind for the definition; float defaults fail the assertion.
    std::shared_ptr<IConfig> create(const ConfigDefinition& definition) const;

    // Runs the apply function, when one is set; what it throws is swallowed.
    void apply();
    void setApplyFunction(const ApplyFunction& function);

    QVariant attribute(const QString& name) const;
    void setAttribute(const QString& name, const QVariant& value);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isAvailable() const { return m_available; }
    bool isModified() const { return m_modified; }
    void clearModified() { m_modified = false; }
    bool isEnvironmentOverrideEnabled() const { return m_environmentOverride; }
    void disableEnvironmentOverride() { m_environmentOverride = false; }

    const ConfigDefinition& definition() const { return m_definition; }

    QString configType() const { return configTypeName(); }
    QString toolTip() const { return toolTipText(); }
    QString typeName() const { return valueTypeName(); }

    // "VORNUI_<key>": the variable that overrides the preference of that key.
    static QString environmentVariableName(const QString& key);

    virtual void store() = 0;
    virtual void load() = 0;
    virtual void resetToDefault() = 0;

signals:
    void valueChanged(const QVariant& value);
    void readOnlySet(bool readOnly);
    // The kind's store refused the value just set; the value shown is not the stored one.
    void storeFailed(const QString& message);

protected:
    virtual QString configTypeName() const = 0;
    virtual QString toolTipText() const;
    virtual std::shared_ptr<IConfig> newInstance(const ConfigDefinition& definition) const = 0;
    virtual QString valueTypeName() const;

    // The held value, replaced without store or signal (reads of the kinds' stores).
    void setCurrentValue(const QVariant& value) { m_value = value; }
    void markModifiedBy(const QVariant& value);
    void setAvailable(bool available) { m_available = available; }

    // The definition of a prototype: a value that only creates values of its kind.
    static ConfigDefinition prototypeDefinition();

private:
    QMap<QString, QVariant> m_attributes;
    QVariant m_value;
    ConfigDefinition m_definition;
    ApplyFunction m_apply;
    bool m_visible = false;
    bool m_editable = true;
    bool m_readOnly = false;
    bool m_available = true;
    bool m_modified = false;
    bool m_environmentOverride = true;
};

} // namespace config
