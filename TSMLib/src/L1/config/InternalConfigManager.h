#pragma once

#include <QCommandLineParser>
#include <QFont>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace config {

class ICentralStore;

// Identity of the program, given to the application object at start-up.
inline const QString APPLICATION_NAME = QStringLiteral("Vorn");
inline const QString ORGANIZATION_NAME = QStringLiteral("Tesmar");
inline const QString ORGANIZATION_DOMAIN = QStringLiteral("tesmar.example");
inline const QString APPLICATION_DESCRIPTION = QStringLiteral("Graphical interface for Vorn");

// Internal value holding the folder of the farm client configuration file.
inline const QString VORN_DEFAULT_LOG_PATH_INTERNAL_NAME =
    QStringLiteral("TSM_VORN_DEFAULT_LOG_PATH");

// What the running program knows that is no user preference: the command line, named internal
// texts, the shared fonts, the supervisor in use, where preferences come from, and the local
// settings store. Used from the GUI thread.
class InternalConfigManager : public QObject
{
    Q_OBJECT

public:
    ~InternalConfigManager() override;

    static std::shared_ptr<InternalConfigManager> instance();

    // Parses the program's arguments (program name first). Help, version, an unknown option or
    // a missing value end the program, as the parser does. Relative paths of "config",
    // "submitPkl" and "submitJSON" are taken against the current folder at this moment.
    static void processArguments(const QStringList& arguments);

    static bool isNoStateSet();
    static bool isSubmitJobtypeSet();
    static bool isSubmitDictSet();
    static bool isSubmitPklSet();
    static bool isSubmitJSONSet();
    static QString submitJobtype();
    static QString submitDict();
    static QString submitPkl();
    static QString submitJSON();
    // Fixed by the first call for the rest of the process.
    static bool isAnySubmitOptionSet();

    // An unknown name fails the assertion.
    static QString internalValue(const QString& name);
    static void setInternalValue(const QString& name, const QString& value);

    static QFont defaultFont();
    static QFont fixedFont();
    static void setDefaultFont(const QFont& font);
    static void setFixedFont(const QFont& font);
    // The fixed font takes the point size of the preference UI_FONT_SIZE.
    static void applyFontSize();

    static QString supervisorAddress();
    static void setSupervisorAddress(const QString& address);

    // The first of these three asks the supervisor whether it switched central preferences off.
    static bool useCentralizedPreferences();
    static bool centralizedDisabledBySupervisor();
    static void setUseCentralizedPreferences(bool on);
    // Switches to local preferences when the store loses its connection and back to central
    // ones when it returns; the store's reports arrive queued, on this object's thread.
    static void followCentralStore(ICentralStore* store);
    static bool isSecurityEnabled();
    // Switches the privilege checks on or off; nothing in the program turns them on (tests do).
    static void setSecurityEnabled(bool on);

    // A new settings object on the local store: the "config" file when given; otherwise the
    // per-user "json" store unless "nostate" was given without force, which gives the native
    // store (read as holding no values). The settings file holds the database password: it is
    // made readable by its owner only.
    static std::shared_ptr<QSettings> settings(bool force = false);

    // While one lives, settings() hands out one shared object per store and the file is
    // written once, when the outermost batch ends: registering many values costs one write.
    class SettingsBatch
    {
    public:
        SettingsBatch();
        ~SettingsBatch();
        SettingsBatch(const SettingsBatch&) = delete;
        SettingsBatch& operator=(const SettingsBatch&) = delete;
    };

signals:
    void supervisorAddressUpdated(const QString& address);

private:
    InternalConfigManager();

    void initialise();
    void initialiseOnFirstUse();
    bool isOptionSet(const QString& name) const;
    QString optionValue(const QString& name) const;

    QMap<QString, QString> m_internalValues;
    QCommandLineParser m_parser;
    // Option values made absolute when the arguments were parsed.
    QMap<QString, QString> m_absolutePaths;
    QFont m_defaultFont;
    QFont m_fixedFont;
    QString m_supervisorAddress;
    bool m_useCentralizedPreferences = false;
    bool m_centralizedDisabledBySupervisor = false;
    // Central preferences are off because the store lost its connection.
    bool m_centralConnectionLost = false;
    bool m_securityEnabled = false;
    bool m_initialised = false;
    bool m_argumentsProcessed = false;
};

} // namespace config
