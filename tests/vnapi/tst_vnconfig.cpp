/*
 * Checks the parser for vn.conf, the client settings built on it, the numbered defaults and the
 * lookup of the user's name and domain. Most slots write a fresh vn.conf into one temporary
 * folder, which VN_CONFIG_DIR names for the whole run, then build a config object and compare what
 * it read. File, environment and defaults are shared by the slots, so a slot that changes a
 * variable puts it back before the next one runs.
 */
#include "VnClientConfig.h"
#include "VnConfig.h"
#include "VnDefaults.h"
#include "VnUser.h"

#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Passing the length keeps the comparison exact to the byte instead of stopping at a zero byte.
QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

// "key=value" per option, in option-list order.
QStringList optionsOf(const VnConfig& config)
{
    QStringList lines;
    const VnStringList keys = config.optionList();
    for (const VnString* key : keys)
        lines << QString::fromUtf8(text(*key) + "=" + text(config.option(*key)));
    return lines;
}

QStringList hostsOf(const VnClientConfig& config)
{
    QStringList hosts;
    for (const VnHostname* host : config.supervisorList())
        hosts << QString::fromUtf8(text(host->toString())); // a port would show as ":port"

    return hosts;
}

} // namespace

class TestVnConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_configDir;

    // Truncates, so a data row sees its own contents and nothing left over from a longer file
    // before it.
    void writeConf(const QByteArray& contents)
    {
        QFile file(m_configDir.path() + "/vn.conf");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // Clears the three variables first, so a case starts from a known state whatever the shell had
    // set. An assignment is split at its first "=": "VN_SUPERVISOR=a, b" sets "a, b", while
    // "VN_SUPERVISOR=" leaves the variable present but empty, which is a case of its own below.
    static void setEnvironment(const QStringList& assignments)
    {
        for (const char* name : {"VN_SUPERVISOR", "VN_DOMAIN", "VN_DIR"})
            qunsetenv(name);
        for (const QString& assignment : assignments)
            qputenv(assignment.section('=', 0, 0).toUtf8().constData(),
                    assignment.section('=', 1).toUtf8());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_configDir.isValid());
        // Must come before the first lookup, since the path of vn.conf and the other configuration
        // paths are derived from it.
        qputenv("VN_CONFIG_DIR", QFile::encodeName(m_configDir.path()));
        setEnvironment({});
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("plain pairs") << QByteArray("a = 1\nb=2\n") << QStringList{"a=1", "b=2"};
        QTest::newRow("comments") << QByteArray("# note = 1\na = 1 # trailing\n  # indented\n")
                                  << QStringList{"a=1"};
        // Parsing goes on right after the "]", so x is found on the header's own line. The section
        // name leaves no trace in the key, which means that equal keys in two sections are one
        // option.
        QTest::newRow("section header")
            << QByteArray("[client]\nkey = v\n[other] x = 2\n") << QStringList{"key=v", "x=2"};
        // Blanks and tabs are dropped from a key and not just trimmed at its ends, so "max jobs"
        // is looked up as "maxjobs".
        QTest::newRow("blanks inside a key")
            << QByteArray("max jobs\t= 3\n") << QStringList{"maxjobs=3"};
        // The closing quote ends the value and the rest of the line is discarded.
        QTest::newRow("words after a quoted value")
            << QByteArray("a = 'x y' more words\nb = \"p, q\" tail\n")
            << QStringList{"a=x y", "b=p, q"};
        QTest::newRow("unquoted value ends at a blank")
            << QByteArray("a = x y\nb = 2\n") << QStringList{"a=x", "b=2"};
        // An unclosed quote stops at the line end, so the damage stays within one line and b is
        // still read.
        QTest::newRow("quote cut by the line end")
            << QByteArray("a = 'x y\nb = 2\n") << QStringList{"a=x y", "b=2"};
        // Braces nest: the "}" after "two" closes the inner pair, and the one after "three" ends
        // the value. Line feeds are kept, the carriage return is dropped, and the text after the
        // closing brace is ignored.
        QTest::newRow("braced over two lines")
            << QByteArray("a = {one\r\n{two}\nthree} ignored\nb=2\n")
            << QStringList{"a=one\n{two}\nthree", "b=2"};
        // Unlike a quote, a brace is not stopped by the line end, so "y = 1" becomes part of the
        // value and no option y exists.
        QTest::newRow("unclosed brace runs to the end")
            << QByteArray("a = {x\ny = 1\n") << QStringList{"a=x\ny = 1\n"};
        // The search for a value crosses line ends and empty lines. An option left empty would
        // therefore take its value from the text that follows, unless a "#" or the end of the file
        // comes first, as in the next two rows.
        QTest::newRow("value on the next line")
            << QByteArray("a =\n\n   value\nb = 2\n") << QStringList{"a=value", "b=2"};
        QTest::newRow("empty value at the end")
            << QByteArray("a = 1\nb =") << QStringList{"a=1", "b="};
        QTest::newRow("empty value before a comment")
            << QByteArray("a = # none\nb = 2\n") << QStringList{"a=", "b=2"};
        QTest::newRow("line without =") << QByteArray("junk words\na = 1\n") << QStringList{"a=1"};
        // The "#" hides the "=", so the line counts as one without an assignment and "ab" does not
        // become a key.
        QTest::newRow("# before =") << QByteArray("ab # = 3\nc = 1\n") << QStringList{"c=1"};
        // Setting a key again changes the value in place: a stays ahead of b.
        QTest::newRow("later value keeps the first position")
            << QByteArray("a = 1\nb = 2\na = 3\n") << QStringList{"a=3", "b=2"};
        QTest::newRow("keys are case-sensitive")
            << QByteArray("Key = 1\nkey = 2\n") << QStringList{"Key=1", "key=2"};
        // The value stops before the first such byte, and the remainder of the line, here
        // including the plain "z", is skipped.
        QTest::newRow("byte of 128 and above ends a plain value")
            << QByteArray("a = xy\xc3\xa9z\nb = 1\n") << QStringList{"a=xy", "b=1"};
        // Carriage returns vanish inside quotes as well as at line ends.
        QTest::newRow("carriage returns")
            << QByteArray("a = 1\r\nb = 'q\r'\r\n") << QStringList{"a=1", "b=q"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }

    void parse()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, options);
        writeConf(file);
        // Number 301 is the path of vn.conf, the file that writeConf() has just filled.
        VnConfig config(vn_default_string(301));
        QVERIFY(config.isLoaded());
        QCOMPARE(optionsOf(config), options);
    }

    void missingFile()
    {
        const VnString absent(m_configDir.path() + "/absent.conf");
        VnConfig config(absent);
        QVERIFY(!config.isLoaded());
        QVERIFY(!config.read(absent));
        QCOMPARE(config.optionList().count(), 0);
        QVERIFY(!config.hasOption("a"));
        // Compares addresses and not texts: option() returns a reference, and two unknown keys
        // must lead to the same object.
        QCOMPARE(&config.option("a"), &config.option("b")); // the shared empty text
        QVERIFY(config.option("a").isEmpty());
    }

    void configRecordTravels()
    {
        VnConfig config;
        config.setOption("zeta", "1");
        config.setOption("alpha", "two words");
        config.setOption("zeta", "3");
        // The record is built here, so data() and size() are read after it.
        config.encode();
        const QByteArray bytes(config.data(), config.size());
        // fields in the order 1, 3, 0, 2
        QCOMPARE(bytes.mid(4, 4), QByteArray::fromHex("00010004"));
        // The first field starts at offset 4 and has a 12-byte head, offsets 4 to 15, whose last
        // byte is the low byte of the content length. The second field thus starts at 16 plus that
        // length. Reading a single byte is enough while the content is shorter than 256 bytes.
        const int second = 4 + 12 + (uint8_t(bytes[15]));
        QCOMPARE(bytes.mid(second, 4), QByteArray::fromHex("00030004"));

        VnConfig decoded;
        QCOMPARE(decoded.decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
        QCOMPARE(optionsOf(decoded), (QStringList{"zeta=3", "alpha=two words"}));
        VnConfig copy(decoded);
        // Changing the source after the copy shows that the copy holds options of its own.
        decoded.setOption("zeta", "changed");
        QCOMPARE(optionsOf(copy), (QStringList{"zeta=3", "alpha=two words"}));
    }

    void clientConfig_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("supervisors");
        QTest::addColumn<QByteArray>("domain");
        QTest::addColumn<QByteArray>("region");

        // The environment replaces both lists from the file; c and d are not added behind a and b.
        QTest::newRow("environment list wins")
            << QByteArray("supervisor_host = c\nvn_supervisor = d\n")
            << QStringList{"VN_SUPERVISOR=a, b"} << QStringList{"a", "b"} << QByteArray()
            << QByteArray();
        QTest::newRow("empty environment list falls back to the file")
            << QByteArray("supervisor_host = c\n") << QStringList{"VN_SUPERVISOR="}
            << QStringList{"c"} << QByteArray() << QByteArray();
        // The two file options add up instead of one replacing the other, and the quotes are what
        // lets "b c" through as two names.
        QTest::newRow("both file lists, in order")
            << QByteArray("supervisor_host = a\nvn_supervisor = \"b c\"\n") << QStringList{}
            << QStringList{"a", "b", "c"} << QByteArray() << QByteArray();
        // Commas and blanks both separate names, and a run of them counts as one separator, so the
        // double blank and the trailing commas give no empty host.
        QTest::newRow("quoted list with commas and blanks")
            << QByteArray("supervisor_host = 'h1,h2  h3,,'\n") << QStringList{}
            << QStringList{"h1", "h2", "h3"} << QByteArray() << QByteArray();
        QTest::newRow("port suffix stays in the name")
            << QByteArray("supervisor_host = h1:6000\n") << QStringList{} << QStringList{"h1:6000"}
            << QByteArray() << QByteArray();
        // The parser has already cut the value at the blank, so the list code sees just "b".
        QTest::newRow("unquoted list keeps its first word")
            << QByteArray("vn_supervisor = b c\n") << QStringList{} << QStringList{"b"}
            << QByteArray() << QByteArray();
        // Here one option overrides the other, unlike the host lists, which are joined.
        QTest::newRow("vn_domain replaces supervisor_domain")
            << QByteArray("supervisor_domain = old\nvn_domain = farm\nvn_region = east\n")
            << QStringList{} << QStringList{} << QByteArray("farm") << QByteArray("east");
        QTest::newRow("supervisor_domain alone")
            << QByteArray("supervisor_domain = old\n") << QStringList{} << QStringList{}
            << QByteArray("old") << QByteArray();
        QTest::newRow("environment domain wins")
            << QByteArray("supervisor_domain = old\nvn_domain = farm\n")
            << QStringList{"VN_DOMAIN=envfarm"} << QStringList{} << QByteArray("envfarm")
            << QByteArray();
        QTest::newRow("nothing configured")
            << QByteArray() << QStringList{} << QStringList{} << QByteArray() << QByteArray();
    }

    void clientConfig()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, supervisors);
        QFETCH(QByteArray, domain);
        QFETCH(QByteArray, region);
        writeConf(file);
        setEnvironment(environment);
        // The object has to be built while the case's environment is in place. The variables are
        // cleared before the checks, because a failing check leaves the function at once and would
        // hand them on to the next case.
        const VnClientConfig config;
        setEnvironment({});
        QCOMPARE(hostsOf(config), supervisors);
        QCOMPARE(text(config.domain()), domain);
        QCOMPARE(text(config.region()), region);
    }

    void numbersAndDefaults_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("supervisorPort");
        QTest::addColumn<int>("workerPort");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("jobFlags");
        QTest::addColumn<int>("clientFlags");
        QTest::newRow("defaults") << QByteArray() << 50001 << 50011 << 600000 << 8 << 0;
        // Text without leading digits and a timeout of zero both count as not given, so the
        // defaults stand.
        QTest::newRow("non-numeric port, zero timeout")
            << QByteArray("supervisor_port = abc\nclient_timeout = 0\n") << 50001 << 50011 << 600000
            << 8 << 0;
        QTest::newRow("given values")
            << QByteArray("supervisor_port = 6001\nworker_port=6011 \nclient_timeout = 2500\n")
            << 6001 << 6011 << 2500 << 8 << 0;
        // The number is read up to the first character that isn't a digit: "6001x" gives 6001.
        QTest::newRow("leading digits")
            << QByteArray("supervisor_port = 6001x\n") << 6001 << 50011 << 600000 << 8 << 0;
        // For the job flags it matters whether the option exists: an empty value turns the default
        // of 8 into 0, whereas an unusable port falls back to its default.
        QTest::newRow("job flags present but empty")
            << QByteArray("client_job_flags = ''\n") << 50001 << 50011 << 600000 << 0 << 0;
        QTest::newRow("numeric flags")
            << QByteArray("client_job_flags = 1032\nclient_flags = 192\n") << 50001 << 50011
            << 600000 << 1032 << 192;
    }

    void numbersAndDefaults()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, supervisorPort);
        QFETCH(int, workerPort);
        QFETCH(int, timeout);
        QFETCH(int, jobFlags);
        QFETCH(int, clientFlags);
        writeConf(file);
        const VnClientConfig config;
        QCOMPARE(config.supervisorPort(), supervisorPort);
        QCOMPARE(config.workerPort(), workerPort);
        QCOMPARE(config.clientTimeout(), timeout);
        QCOMPARE(config.clientJobFlags(), jobFlags);
        QCOMPARE(config.clientFlags(), clientFlags);
    }

    // The built-in path gives way to supervisor_logpath, and that in turn to client_logpath, even
    // with both in the file.
    void logPathPrecedence()
    {
        writeConf("");
        QCOMPARE(text(VnClientConfig().logPath()), QByteArray("/var/lib/tsm/vorn/logs"));
        writeConf("supervisor_logpath = /data/logs\n");
        QCOMPARE(text(VnClientConfig().logPath()), QByteArray("/data/logs"));
        writeConf("supervisor_logpath = /data/logs\nclient_logpath = /mnt/logs\n");
        QCOMPARE(text(VnClientConfig().logPath()), QByteArray("/mnt/logs"));
    }

    // A new VnClientConfig reflects the file as it is at that moment, so nothing may be cached
    // between objects.
    void readsTheFileAgainEachTime()
    {
        writeConf("supervisor_host = first\n");
        QCOMPARE(hostsOf(VnClientConfig()), QStringList{"first"});
        writeConf("supervisor_host = second\n");
        QCOMPARE(hostsOf(VnClientConfig()), QStringList{"second"});
    }

    void defaultStrings_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("value");
        // Entries built on this folder follow VN_CONFIG_DIR; the others expect fixed paths, which
        // is why VN_DIR must stay unset here.
        const QString conf = m_configDir.path();
        QTest::newRow("configuration base") << -1 << conf;
        QTest::newRow("built-in farm directory") << 0 << QString("/usr/local/tsm/vorn");
        QTest::newRow("vn.conf") << 301 << conf + "/vn.conf";
        QTest::newRow("vn.conf as 101") << 101 << conf + "/vn.conf";
        QTest::newRow("supervisor log") << 8 << QString("/var/lib/tsm/vorn/logs");
        QTest::newRow("supervisor journal") << 13 << QString("/var/lib/tsm/vorn/logs/supelog");
        QTest::newRow("worker log") << 111 << QString("/var/lib/tsm/vorn/logs");
        QTest::newRow("log mode") << 117 << QString("remote");
        // The repeated folder is expected: the entry is compared as one text joined by semicolons,
        // so dropping the duplicate would fail the row.
        QTest::newRow("job types")
            << 112
            << QString("/usr/local/tsm/vorn/types;/usr/local/tsm/jobtypes;/usr/local/tsm/jobtypes");
        QTest::newRow("certificate") << 124 << conf + "/vnsslcert.pem";
        QTest::newRow("mail template") << 606 << QString("/usr/local/tsm/vorn/etc/subjob.mail");
        QTest::newRow("empty entry") << 59 << QString();
        QTest::newRow("proxy account") << 129 << QString("vornproxy");
        // An unknown number gives an empty text, just as a known but empty entry such as 59 does,
        // so a caller can't tell the two apart.
        QTest::newRow("unknown number") << 7 << QString();
    }

    void defaultStrings()
    {
        QFETCH(int, number);
        QFETCH(QString, value);
        QCOMPARE(QString::fromUtf8(text(vn_default_string(number))), value);
    }

    void temporaryFolder()
    {
        const QByteArray saved = qgetenv("TMPDIR");
        // The trailing slashes must go, so that a caller can append "/name" to the result. The
        // variable is looked up at each call, as the change to /tmp after the unset shows.
        qputenv("TMPDIR", "/var/tmp//");
        QCOMPARE(text(vn_default_string(304)), QByteArray("/var/tmp"));
        QCOMPARE(text(vn_default_string(32)), QByteArray("/var/tmp"));
        qunsetenv("TMPDIR");
        QCOMPARE(text(vn_default_string(304)), QByteArray("/tmp"));
        // A null result means that the variable was not set at all; in that case the unset above
        // has already restored the old state.
        if (!saved.isNull())
            qputenv("TMPDIR", saved);
    }

    void secretsAreSettings()
    {
        QCOMPARE(text(vn_default_string(506)), QByteArray("Tp7#kWz2@"));
        QCOMPARE(vn_default_string(202).length(), 64);
        // The built-in value is checked before this call because the new one replaces it. Number
        // 505 is not open to change: the call returns false and the old text stays.
        QVERIFY(vn_set_default_secret(506, "other"));
        QCOMPARE(text(vn_default_string(506)), QByteArray("other"));
        QVERIFY(!vn_set_default_secret(505, "x"));
        QCOMPARE(text(vn_default_string(505)), QByteArray("vorn"));
    }

    void defaultInts()
    {
        const int numbers[] = {10, 48, 49, 113, 305, 306, 11};
        const int values[] = {50001, 44444, 50002, 50011, 8, 600000, 0};
        // Both arrays are read with one index and the bound is written out, so a new number needs
        // its value at the same position and a higher bound.
        for (int i = 0; i < 7; ++i)
            QCOMPARE(vn_default_int(numbers[i]), values[i]);
    }

    void userIsTheAccountNotTheEnvironment()
    {
        const QByteArray saved = qgetenv("USER");
        qputenv("USER", "someone-else");
        qputenv("USERNAME", "someone-else");
        // Taken while both variables hold a false name. The expected name comes from the account
        // database by effective user id, so a result that follows the environment would differ.
        const VnString user = vn_user_name();
        qputenv("USER", saved);
        qunsetenv("USERNAME");
        const passwd* account = getpwuid(geteuid());
        QVERIFY(account);
        QCOMPARE(text(user), QByteArray(account->pw_name));
    }

    void userDomain()
    {
        writeConf("");
        // With no client_host_domain in the file the domain is a single dot, not an empty text.
        QCOMPARE(text(vn_user_domain()), QByteArray("."));
        writeConf("client_host_domain = STUDIO\n");
        QCOMPARE(text(vn_user_domain()), QByteArray("STUDIO"));
    }
};

QTEST_APPLESS_MAIN(TestVnConfig)
#include "tst_vnconfig.moc"
