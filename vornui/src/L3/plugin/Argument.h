#pragma once

#include "plugin/ArgumentPages.h"
#include "python/Object.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QFrame;
class QWidget;

namespace plugin {

// One field of a submission form: its definition dictionary from the plugin, the widget that
// edits it, the value as the command line and the job see it, the plugin's Python hooks, and the
// field's saved default. Always owned by a std::shared_ptr (building its widget needs that
// owner). GUI thread only.
class Argument : public QObject, public std::enable_shared_from_this<Argument>
{
    Q_OBJECT

public:
    Argument(const QString& name, const QString& key, const QVariantMap& definition);
    ~Argument() override;

    static QString inferType(const QVariantMap& definition);

    // Parses the definition and builds the widget. A type without a factory is a plugin's
    // mistake: it is logged against the plugin file and the field shows "Not implemented".
    void buildWidget(const QString& pluginFile = QString());
    virtual QWidget* createWidget();
    QWidget* widget() const { return m_widget; }
    QFrame* frame() const { return m_frame.get(); }
    // The widget type has no factory; the field shows a label and has no value.
    bool isNotImplemented() const { return m_notImplemented; }

    QVariant value() const;
    // Answers whether the widget took the text.
    bool setValueFromText(const QString& text, bool exact);
    // A script's value: its stored text form when it has one, else its own text; exact.
    bool setValueFromVariant(const QVariant& value);
    QString valueText() const;
    void resetToDefault();
    QVariant defaultValue() const { return m_defaultValue; }
    void setDefaultValue(const QVariant& value) { m_defaultValue = value; }
    QStringList commandLineTokens(const QString& commandLine) const;

    void setEnabled(bool enabled);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    bool isEnabled() const { return m_enabled; }
    void updateEnabled();
    void configure(const QString& name, const QVariant& value);
    void setSettable(bool settable) { m_settable = settable; }
    bool isSettable() const { return m_settable; }

    QString name() const { return m_name; }
    QString key() const { return m_key; }
    QString type() const { return m_type; }
    QString label() const { return m_label; }
    QString arg() const { return m_arg; }
    QString group() const { return m_group; }
    QString destination() const { return m_destination; }
    QString separator() const { return m_separator; }
    QString argValueSeparator() const { return m_argValueSeparator; }
    QString defaultOrigin() const { return m_defaultOrigin; }
    QVariantMap definition() const { return m_definition; }
    bool isRequired() const { return m_required; }
    bool isHidden() const { return m_hidden; }
    bool quote() const { return m_quote; }
    // The value goes into the command line as one word of a POSIX shell.
    bool shellQuote() const { return m_shellQuote; }
    bool setOnResubmit() const { return m_setOnResubmit; }
    bool convertPaths() const { return m_convertPaths; }
    // The callable that offers a selector field's names; null when the definition has none.
    python::Object selector() const { return m_selector; }
    QString flagOrName() const { return m_arg.isEmpty() ? m_name : m_arg; }
    bool hasArg() const { return !m_arg.isEmpty(); }
    bool hasDestination() const;

    void setSearchWidget(QWidget* searchWidget);
    void releaseSearchWidget();
    QWidget* searchWidget() const { return m_searchWidget; }

    void runOnChange();
    void runCallback(const QString& name);
    bool hasCallback(const QString& name) const { return !m_callbacks.value(name).isNull(); }
    void connectWatchList(const PagedArgumentMap& pages, const PagedArgumentMap& otherPages);
    QSet<QString> watchList() const { return m_watchList; }

    void loadDefault();
    // Answers whether the store took the value; a refused save changes no stored default.
    bool saveDefault(const QString& level, bool mandate);
    // A form's save of its page or of every page: the argument is made read-only when mandated,
    // then its default saved. A save at the user's own level leaves an argument that another
    // level mandates as it is (false): the database keeps that mandate, so lifting it here would
    // only unlock the field in this form.
    bool saveFormDefault(const QString& level, bool mandate);
    // Answers false when a mandated default is still in force afterwards.
    bool clearDefault();

    // Lets go of the Python callables while the interpreter still runs.
    void releasePythonObjects();

signals:
    void updated();
    void readOnlySet(bool readOnly);

public slots:
    void updateValue();
    void watchedArgumentUpdated(const std::shared_ptr<plugin::Argument>& argument);

private slots:
    void configureWidget();

private:
    void parseDefinition();
    QWidget* notImplementedWidget(const QString& message);

    QVariantMap m_definition;
    QList<python::Object> m_onChange;
    QMap<QString, python::Object> m_callbacks;
    QSet<QString> m_watchList;
    python::Object m_selector;
    QVariant m_defaultValue;
    QString m_type = QStringLiteral("invalid1");
    QString m_name;
    QString m_key;
    QString m_label;
    QString m_arg;
    QString m_defaultOrigin;
    QString m_group = QStringLiteral("None");
    QString m_destination = QStringLiteral("None");
    QString m_separator = QStringLiteral(", ");
    QString m_argValueSeparator = QStringLiteral(" ");
    // The level of the mandated default in force, so that clearing it reaches that level.
    QString m_mandateLevel;
    QString m_pluginFile;
    std::unique_ptr<QFrame> m_frame;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_searchWidget;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_setOnResubmit = true;
    bool m_enabled = true;
    bool m_quote = false;
    bool m_shellQuote = false;
    bool m_convertPaths = true;
    bool m_settable = true;
    bool m_hidden = false;
    bool m_notImplemented = false;
};

} // namespace plugin

Q_DECLARE_METATYPE(plugin::Argument*)
