/*
 * Turns the program's arguments into a command and its settings, or into an error text. A leading
 * "ctl" sends the rest to parseControl(), which gathers KEY=VALUE changes and a port; everything
 * else goes to parseRun(), which looks each option up in one of two tables of handlers writing
 * into m_options. Checks that involve several options, and the derived worker port, wait until all
 * arguments are read. Results pile up in the members without being cleared, so an object is meant
 * for one parse, and its options count only when that returned true.
 */
#include "CommandLine.h"

#include "Farm.h"
#include "Switches.h"

#include <QRegularExpression>

#include <functional>

namespace vornfarm {

namespace {

// The port ctl talks to unless told otherwise. controlUsage() prints this constant, but usage()
// spells the number out, so a change has to touch both.
constexpr int kDefaultPort = 50001;
constexpr int kWorkerPortOffset = 10;
constexpr int kMostJobs = 10000000;
// Frames are drawn in memory: 8192 x 8192 is 256 MB already.
constexpr int kLargestFrameSide = 8192;

// Both limits are allowed values. Text that is empty, not a whole number or too large for an int
// is refused, and *value is then left alone, so a default survives.
bool toInt(const QString& text, int minimum, int maximum, int* value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

// The counterpart of toInt() for fractions, limits included: --fail-rate takes both 0 and 1.
bool toRate(const QString& text, double minimum, double maximum, double* value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

// "A-B" with 1 <= A <= B, or "WxH" with positive sides.
bool toPair(const QString& text, QChar separator, int* first, int* second)
{
    // Exactly two parts are needed: "3-15" gives 3 and 15, while "3-4-5" and "-3-5" split into
    // three and fail. Each number may go up to 1048576; the first is already stored when the
    // second turns out bad.
    const QStringList parts = text.split(separator);
    return parts.size() == 2 && toInt(parts[0], 1, 1 << 20, first) &&
           toInt(parts[1], 1, 1 << 20, second);
}

} // namespace

QString CommandLine::controlUsage()
{
    // The catalogue is appended after the arg() calls, so a percent sign in it cannot be taken for
    // a placeholder.
    return QStringLiteral("vornfarm ctl [--port P] KEY=VALUE...   (port %1 by default)\n"
                          "An empty value restores a switch's default. Actions:\n"
                          "  tick=N  run N ticks now (at most %2 per request, or %3 ms of them);\n"
                          "          the answer gives the ticks that ran and the farm clock\n"
                          "Switches:\n")
               .arg(kDefaultPort)
               .arg(Farm::kMaxTicksPerRequest)
               .arg(Farm::kTickBudgetMs) +
           Switches::catalogue().join(QLatin1Char('\n')) +
           QStringLiteral("\nTables: users.<name>=MASK  password.<user>:<domain>=SECRET  "
                          "worker.<name>.state=active|panic|down|registering\n");
}

QString CommandLine::usage()
{
    // This text has no placeholders: its defaults, such as 50001 and 50011, must be kept in step
    // by hand.
    return QStringLiteral(
        "vornfarm [--demo | --empty | --jobs N --workers M] [options]\n"
        "  --demo | --empty          demo farm (default) | only the local worker, no jobs\n"
        "  --jobs N --workers M      scale mode      --churn R   job changes per second\n"
        "  --stamp-churn-ms          churned jobs carry their change time in ms in the feed\n"
        "  --seed N                  (1)\n"
        "  --bind ADDR               (127.0.0.1; non-loopback refused outside the sandbox)\n"
        "  --port P                  supervisor TCP + discovery UDP (50001; 0 = free)\n"
        "  --worker-port P           (--port + 10, so 50011; 0 = free)\n"
        "  --worker-listeners local|all|N\n"
        "  --worker-names quad|host  (quad outside the sandbox, host inside)\n"
        "  --proxy-port P            (50555; 0 = free; -1 = off)    --recovery-port P (50556)\n"
        "  --discovery-bind ADDR     (the --bind address)    --no-discovery\n"
        "  --domain NAME --region R  (vornfarm, \"\")\n"
        "  --state-dir DIR           (default: private temporary folder); one farm at a time,\n"
        "                            or one supervisor and one worker role\n"
        "  --reset                   start afresh: clears the snapshot, logs and frames\n"
        "  --ports-file F  --pid-file F  --log F\n"
        "  --role farm|supervisor|worker  (farm) a supervisor counts its local worker active\n"
        "                            while the worker port answers a ping (every 5 ticks)\n"
        "  --tick-ms N (1000; 0 = manual)  --frame-seconds A-B (3-15)  --fail-rate F (0.05)\n"
        "  --frames png|exr|off (png)      --frame-size WxH (480x270)\n"
        "  --feed-batch N (200)  --feed-history N (100000)  --first-serial N  --scramble-key K\n"
        "  --admin-users a,b         (the current account)\n"
        "  --password U:D:SECRET     (repeatable)     --set KEY=VALUE (repeatable)\n"
        "  --write-hosts FILE        write the sandbox hosts file and exit\n"
        "  --vn-conf-logpath         also write client_logpath into <state>/vn.conf\n"
        "vornfarm ctl [--port P] KEY=VALUE...      switches at run time (port 50001)\n"
        "vornfarm ctl --help                       every switch with its default\n"
        "vornfarm service install|uninstall supervisor|worker [-- args] | service boot\n"
        "Exit codes: 0 done; 1 failed (files, or ctl: no farm answered); 2 bad options or a\n"
        "refused switch; 3 cannot listen (port in use); 4 the state folder is in use by\n"
        "another farm.\n");
}

// Returning false lets the parsers record the text and give up in one statement.
bool CommandLine::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool CommandLine::parse(const QStringList& arguments)
{
    // "ctl" counts only as the first argument; anywhere else parseRun() treats it as an unknown
    // option or as the value of the option before it.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("ctl")) {
        m_command = Command::Control;
        return parseControl(arguments.mid(1));
    }
    return parseRun(arguments);
}

bool CommandLine::parseControl(const QStringList& arguments)
{
    m_controlPort = kDefaultPort;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // Help ends the parse at once, so whatever follows it is not even checked.
            m_command = Command::ControlHelp;
            return true;
        }
        if (argument == QLatin1String("--port")) {
            int port = 0;
            // The bounds test comes first, so ++i never steps past the end. Port 0, which a farm
            // may use for a free port, is refused because ctl has to reach a known one.
            if (i + 1 >= arguments.size() || !toInt(arguments[++i], 1, 65535, &port))
                return fail(QStringLiteral("--port wants a port number from 1 to 65535"));
            m_controlPort = quint16(port);
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        // A position of 0 means an empty key and -1 no equals sign at all; both are refused.
        if (argument.startsWith(QLatin1String("--")) || equals <= 0)
            return fail(QStringLiteral("expected KEY=VALUE, got %1").arg(argument));
        // The split is at the first equals sign: "a=b=c" sets a to "b=c", and "a=" sets it to an
        // empty text. A key given twice keeps its last value.
        m_controlChanges.insert(argument.left(equals), argument.mid(equals + 1));
    }
    return true;
}

bool CommandLine::parseRun(const QStringList& arguments)
{
    Options& o = m_options;
    bool workerPortGiven = false;
    QStringList seeds; // the seed options given, to refuse contradictions
    using Handler = std::function<bool(const QString&)>;
    // Options that take a value. A handler returns false to refuse it, which ends the parse;
    // several store the text before judging it. The handlers hold references to locals of this
    // function, so the tables must not outlive the call.
    const QMap<QString, Handler> valued = {
        {"--jobs",
         [&o](const QString& v) {
             return toInt(v, 1, kMostJobs, &o.jobs);
         }},
        {"--workers",
         [&o](const QString& v) {
             return toInt(v, 1, 1000000, &o.workers);
         }},
        {"--churn",
         [&o](const QString& v) {
             return toRate(v, 0, 1e6, &o.churn);
         }},
        {"--seed",
         [&o](const QString& v) {
             return toInt(v, INT_MIN, INT_MAX, &o.randomSeed);
         }},
        {"--bind",
         [&o](const QString& v) {
             o.bind = v;
             return !v.isEmpty();
         }},
        {"--port",
         [&o](const QString& v) {
             return toInt(v, 0, 65535, &o.port);
         }},
        {"--worker-port",
         [&o, &workerPortGiven](const QString& v) {
             // Noted separately because an explicit 0 is a valid choice and must not be replaced
             // by the derived port below.
             workerPortGiven = true;
             return toInt(v, 0, 65535, &o.workerPort);
         }},
        {"--worker-listeners",
         [&o](const QString& v) {
             // "local" is stored as 0, which is why a count has to start at 1; "all" has a flag of
             // its own.
             if (v == QLatin1String("local"))
                 o.workerListeners = 0;
             else if (v == QLatin1String("all"))
                 o.allWorkerListeners = true;
             else
                 return toInt(v, 1, INT_MAX, &o.workerListeners);
             return true;
         }},
        {"--worker-names",
         [&o](const QString& v) {
             if (v == QLatin1String("quad"))
                 o.workerNames = Options::WorkerNames::Quad;
             else if (v == QLatin1String("host"))
                 o.workerNames = Options::WorkerNames::Host;
             else
                 return false;
             return true;
         }},
        {"--proxy-port",
         [&o](const QString& v) {
             // The lower limit of -1 lets the proxy be switched off, apart from 0 for a free port.
             return toInt(v, -1, 65535, &o.proxyPort);
         }},
        {"--recovery-port",
         [&o](const QString& v) {
             return toInt(v, 0, 65535, &o.recoveryPort);
         }},
        {"--discovery-bind",
         [&o](const QString& v) {
             o.discoveryBind = v;
             return !v.isEmpty();
         }},
        {"--domain",
         [&o](const QString& v) {
             o.domain = v;
             return !v.isEmpty();
         }},
        {"--region",
         [&o](const QString& v) {
             // Unlike the domain, the region may be empty.
             o.region = v;
             return true;
         }},
        {"--state-dir",
         [&o](const QString& v) {
             o.stateDir = v;
             return !v.isEmpty();
         }},
        {"--ports-file",
         [&o](const QString& v) {
             o.portsFile = v;
             return !v.isEmpty();
         }},
        {"--pid-file",
         [&o](const QString& v) {
             o.pidFile = v;
             return !v.isEmpty();
         }},
        {"--log",
         [&o](const QString& v) {
             o.logFile = v;
             return !v.isEmpty();
         }},
        {"--role",
         [&o](const QString& v) {
             if (v == QLatin1String("farm"))
                 o.role = Options::Role::Farm;
             else if (v == QLatin1String("supervisor"))
                 o.role = Options::Role::Supervisor;
             else if (v == QLatin1String("worker"))
                 o.role = Options::Role::Worker;
             else
                 return false;
             return true;
         }},
        {"--tick-ms",
         [&o](const QString& v) {
             return toInt(v, 0, INT_MAX, &o.tickMs);
         }},
        {"--frame-seconds",
         [&o](const QString& v) {
             // toPair() does not compare its two numbers, so the order is checked here: "15-3" is
             // refused and "5-5" passes.
             return toPair(v, QLatin1Char('-'), &o.frameSecondsMin, &o.frameSecondsMax) &&
                    o.frameSecondsMin <= o.frameSecondsMax;
         }},
        {"--fail-rate",
         [&o](const QString& v) {
             return toRate(v, 0, 1, &o.failRate);
         }},
        {"--frames",
         [&o](const QString& v) {
             o.frames = v;
             return v == QLatin1String("png") || v == QLatin1String("exr") ||
                    v == QLatin1String("off");
         }},
        {"--frame-size",
         [&o](const QString& v) {
             // toPair() would let sides of up to 1048576 through; the memory limit of 8192 is
             // applied here.
             return toPair(v, QLatin1Char('x'), &o.frameWidth, &o.frameHeight) &&
                    o.frameWidth <= kLargestFrameSide && o.frameHeight <= kLargestFrameSide;
         }},
        {"--feed-batch",
         [&o](const QString& v) {
             return toInt(v, 1, INT_MAX, &o.feedBatch);
         }},
        {"--feed-history",
         [&o](const QString& v) {
             return toInt(v, 1, INT_MAX, &o.feedHistory);
         }},
        {"--first-serial",
         [&o](const QString& v) {
             bool ok = false;
             o.firstSerial = v.toLongLong(&ok);
             // Serials start at 1, so 0 and negative numbers are refused too.
             return ok && o.firstSerial >= 1;
         }},
        {"--scramble-key",
         [&o](const QString& v) {
             o.scrambleKey = v;
             return !v.isEmpty();
         }},
        {"--admin-users",
         [&o](const QString& v) {
             // Empty parts are dropped: "a,,b" names two users, and "," alone names none and is
             // refused.
             o.adminUsers = v.split(QLatin1Char(','), Qt::SkipEmptyParts);
             return !o.adminUsers.isEmpty();
         }},
        {"--password",
         [&o](const QString& v) {
             o.passwords.append(v);
             // Two colons are the least that user, domain and secret need; further ones pass. The
             // text is stored whole, not split here.
             return v.count(QLatin1Char(':')) >= 2;
         }},
        {"--set",
         [&o](const QString& v) {
             // Repeated settings are kept in the order given, and the key before the equals sign
             // must not be empty.
             o.sets.append(v);
             return v.indexOf(QLatin1Char('=')) > 0;
         }},
        {"--write-hosts",
         [this](const QString& v) {
             m_command = Command::WriteHosts;
             m_writeHostsPath = v;
             return !v.isEmpty();
         }},
    };
    // Options without a value. The ones that pick a kind of farm only note their name, so that a
    // contradiction can be reported once everything is read.
    const QMap<QString, std::function<void()>> flags = {
        {"--demo",
         [&seeds] {
             seeds << QStringLiteral("--demo");
         }},
        {"--empty",
         [&seeds] {
             seeds << QStringLiteral("--empty");
         }},
        {"--no-discovery",
         [&o] {
             o.discovery = false;
         }},
        {"--reset",
         [&o] {
             o.reset = true;
         }},
        {"--vn-conf-logpath",
         [&o] {
             o.vnConfLogPath = true;
         }},
        {"--stamp-churn-ms",
         [&o] {
             o.stampChurnMs = true;
         }},
        {"--help",
         [this] {
             // Unlike help under ctl, this does not stop the loop: a bad option after it still
             // makes the parse fail.
             m_command = Command::Help;
         }},
    };

    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasValue = false;
        // Allows --port=50002 as well as --port 50002. Only the first equals sign splits, so
        // --set=a=b passes "a=b" to --set.
        const int equals = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        // A flag written with a value, such as --reset=1, falls through to the lookup below and is
        // reported as unknown.
        if (flags.contains(name) && !hasValue) {
            flags.value(name)();
            continue;
        }
        if (!valued.contains(name))
            return fail(QStringLiteral("unknown option %1").arg(arguments[i]));
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("%1 needs a value").arg(name));
            // The next argument is taken as it stands, even with a leading dash, which is what
            // makes --proxy-port -1 work.
            value = arguments[++i];
        }
        if (!valued.value(name)(value))
            return fail(QStringLiteral("bad value for %1: %2").arg(name, value));
    }
    // Both handlers insist on at least 1, so a number above 0 shows that the option was given. One
    // without the other is refused.
    if ((o.jobs > 0) != (o.workers > 0))
        return fail(QStringLiteral("--jobs and --workers go together"));
    if (o.jobs > 0)
        seeds << QStringLiteral("--jobs");
    // Giving --demo twice is harmless; --demo with --empty leaves two names and fails.
    seeds.removeDuplicates();
    if (seeds.size() > 1)
        return fail(QStringLiteral("%1 contradict each other: pick one").arg(seeds.join(", ")));
    // value(0) yields an empty text when no seed option was given. That case and --demo match
    // neither branch and keep the seed Options starts with.
    if (seeds.value(0) == QLatin1String("--empty"))
        o.seed = Options::Seed::Empty;
    else if (seeds.value(0) == QLatin1String("--jobs"))
        o.seed = Options::Seed::Scale;
    // A churn of 0 asks for nothing and passes in every mode.
    if (o.seed != Options::Seed::Scale && o.churn > 0)
        return fail(QStringLiteral("--churn needs --jobs and --workers"));
    // A farm moved to another port takes its workers along, so that two farms can run side
    // by side with one option each.
    if (!workerPortGiven)
        o.workerPort = o.port == 0 ? 0 : o.port + kWorkerPortOffset;
    // Only a derived port can get this high, since --worker-port stops at 65535: --port 65530
    // would give 65540. Port 0 gives worker port 0, so both are then chosen freely.
    if (o.workerPort > 65535)
        return fail(QStringLiteral("--port %1 leaves no room for the worker port (--port + %2); "
                                   "give --worker-port")
                        .arg(o.port)
                        .arg(kWorkerPortOffset));
    return true;
}

} // namespace vornfarm
