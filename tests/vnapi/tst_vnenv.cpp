/*
 * Covers two structures: VnEnv, which keeps names and values in two parallel lists, and VnPackage,
 * which parses nested "(name=value(child=...))" text into a tree. The environment cases run from
 * single lookups through capturing the process to copies and encoded round trips. The package
 * cases render the parsed tree with describe, so one string comparison covers names, values, order
 * and nesting.
 */
#include "RecordWalk.h"
#include "VnEnv.h"
#include "VnPackage.h"

#include <QtTest>

#include <unistd.h>

namespace {

QByteArray text(const VnString& s)
{
    return QByteArray(s.constData(), s.length());
}

// The tree as nested "name=value[children]" text.
QByteArray describe(const VnPackage& node)
{
    // Nothing is escaped again here: a name "a=b" with value "c)d" prints as "a=b=c)d". A package
    // left empty prints as a bare "=".
    QByteArray out = text(node.name()) + "=" + text(node.value());
    if (node.childCount() > 0) {
        out += "[";
        // Children are described recursively and joined by commas, so "(job=(a=1)(b=2))" gives
        // "job=[a=1,b=2]".
        for (int i = 0; i < node.childCount(); ++i)
            out += (i ? "," : "") + describe(*node.child(i));
        out += "]";
    }
    return out;
}

} // namespace

class TestVnEnv : public QObject
{
    Q_OBJECT

private slots:
    void setAndValue()
    {
        VnEnv env;
        env.set("A", "1");
        env.set("B", "x");
        env.set("A", "2");
        // The second set of "A" has to overwrite the value at its index; appending would make
        // either count 3.
        QCOMPARE(env.keys().count(), 2);
        QCOMPARE(env.values().count(), 2);
        QCOMPARE(text(env.value("A")), QByteArray("2"));
        QCOMPARE(text(env.value("B")), QByteArray("x"));
        QVERIFY(env.value("a").isEmpty()); // case-sensitive
        QVERIFY(env.value("C").isEmpty());
    }

    void valuesShorterThanKeys()
    {
        // A peer sent two keys and one value.
        VnEnv env;
        // Leaves "B" at index 1 of the keys with no value at that index, so a lookup must check
        // the length of the values list and not just find the key.
        QVERIFY(env.decodeFromText("<keys>\n\t<object type = 'string_list'>\n"
                                   "\t\t<item>A</item>\n\t\t<item>B</item>\n\t</object>\n</keys>\n"
                                   "<values>\n\t<object type = 'string_list'>\n"
                                   "\t\t<item>1</item>\n\t</object>\n</values>\n"));
        QCOMPARE(env.keys().count(), 2);
        QCOMPARE(text(env.value("A")), QByteArray("1"));
        QVERIFY(env.value("B").isEmpty());
        // The key already exists, so set has to supply the missing value without adding "B" a
        // second time; the key count below stays at 2.
        env.set("B", "2");
        QCOMPARE(text(env.value("B")), QByteArray("2"));
        QCOMPARE(env.keys().count(), 2);
    }

    void captureTakesTheProcess()
    {
        // The value contains '=' itself, so the entry "VN_ENV_TEST_PLAIN=1=2" must be split at the
        // first one only.
        qputenv("VN_ENV_TEST_PLAIN", "1=2");
        qputenv("VN_ENV_TEST_EMPTY", "");
        VnEnv env;
        // capture must replace what the object held, not merge into it.
        env.set("stale", "gone");
        env.capture();
        QCOMPARE(text(env.value("VN_ENV_TEST_PLAIN")), QByteArray("1=2"));
        QVERIFY(env.value("stale").isEmpty());
        // value returns an empty string both for an empty variable and for an unknown one, so the
        // keys are searched directly to prove that the empty variable was captured, and captured
        // once.
        int empties = 0;
        for (int i = 0; i < env.keys().count(); ++i)
            empties += *env.keys().at(i) == VnString("VN_ENV_TEST_EMPTY") ? 1 : 0;
        QCOMPARE(empties, 1);
        QCOMPARE(env.keys().count(), env.values().count());
        char folder[4096];
        QVERIFY(getcwd(folder, sizeof folder));
        QCOMPARE(text(env.cwd()), QByteArray(folder));
        qunsetenv("VN_ENV_TEST_PLAIN");
        qunsetenv("VN_ENV_TEST_EMPTY");
    }

    void copyAndRoundTrip()
    {
        VnEnv env;
        recordwalk::Filler filler;
        recordwalk::walk(filler, env, "env");
        env.set("HOME", "/home/artist");
        // Taken after HOME is set and before any copy exists, this snapshot is the reference for
        // both the copy and the decoded object.
        const QStringList original = recordwalk::flatten(env, "env");

        VnEnv copy;
        // An entry that copy has to discard; if it survived, the flattened lists would differ.
        copy.set("OLD", "1");
        copy.copy(env);
        QCOMPARE(recordwalk::flatten(copy, "env"), original);
        // Equal contents are not enough: the two objects must share no memory, so that changing or
        // destroying one leaves the other intact.
        QVERIFY(!recordwalk::ownedMemory(copy).intersects(recordwalk::ownedMemory(env)));
        copy.set("HOME", "/elsewhere");
        QCOMPARE(text(env.value("HOME")), QByteArray("/home/artist"));

        // encode fills the buffer that data and size hand to decode, so it has to come first.
        env.encode();
        VnEnv decoded;
        decoded.decode(env.data(), env.size());
        QCOMPARE(recordwalk::flatten(decoded, "env"), original);
    }

    void parsePackage_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<int>("type");
        // The type column describes the root only. In these rows it is 1 when the children have
        // names, 2 when their names are empty, and 4 when there are no children.
        QTest::newRow("table") << QByteArray("(job=(a=1)(b=2))") << true
                               << QByteArray("job=[a=1,b=2]") << 1;
        QTest::newRow("list") << QByteArray("(x=(=1)(=2))") << true << QByteArray("x=[=1,=2]") << 2;
        QTest::newRow("value") << QByteArray("(a=b)") << true << QByteArray("a=b") << 4;
        // A backslash makes the next character ordinary: the input (a\=b=c\)d) has the name "a=b"
        // and the value "c)d".
        QTest::newRow("escapes") << QByteArray("(a\\=b=c\\)d)") << true << QByteArray("a=b=c)d")
                                 << 4;
        // Blanks belong to the name and the value, and the value ends where the first child opens.
        QTest::newRow("blanks kept")
            << QByteArray("( n = v (c=1))") << true << QByteArray(" n = v [c=1]") << 1;
        QTest::newRow("stray characters between children")
            << QByteArray("(p=(a=1)xy(b=2))") << true << QByteArray("p=[a=1,b=2]") << 1;
        QTest::newRow("nested lists")
            << QByteArray("(r=(=(k=v))(=2))") << true << QByteArray("r=[=[k=v],=2]") << 2;
        // The end of the input closes whatever is still open, so b becomes a child of a and the
        // parse succeeds.
        QTest::newRow("unclosed") << QByteArray("(a=1(b=2") << true << QByteArray("a=1[b=2]") << 1;
        QTest::newRow("backslash at the end")
            << QByteArray("(a=x\\") << true << QByteArray("a=x") << 4;
        // A package has to start with '('. After the refusal the object is still empty, hence the
        // "=" tree and type 4.
        QTest::newRow("not a package") << QByteArray("job=(a=1)") << false << QByteArray("=") << 4;
        QTest::newRow("empty") << QByteArray() << false << QByteArray("=") << 4;
    }

    void parsePackage()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, parsed);
        QFETCH(QByteArray, tree);
        QFETCH(int, type);
        VnPackage package;
        QCOMPARE(package.parse(input.constData()), parsed);
        QCOMPARE(describe(package), tree);
        QCOMPARE(package.objectType(), type);
        // An index just outside either end gives null. For a package without children the second
        // call asks for index 0.
        QVERIFY(!package.child(-1));
        QVERIFY(!package.child(package.childCount()));
    }

    void parseFromPosition()
    {
        const VnString text("xx(a=1)(b=2)");
        // position is both input and output: it says where to start and, after a success, points
        // just past the closing parenthesis. The first package fills indexes 2 to 6, giving 7, and
        // the second 7 to 11, giving 12.
        int position = 0;
        VnPackage stray;
        // Parsing does not search ahead for a '(', and a failure leaves position where it was.
        QVERIFY(!stray.parse(text, position));
        QCOMPARE(position, 0);
        position = 2;
        VnPackage first;
        QVERIFY(first.parse(text, position));
        QCOMPARE(position, 7);
        VnPackage second;
        QVERIFY(second.parse(text, position));
        // The local string named text hides the helper function, so the call needs the leading
        // "::".
        QCOMPARE(::text(second.value()), QByteArray("2"));
        QCOMPARE(position, 12);
    }

    void deepNestingDoesNotExhaustTheStack()
    {
        // Far deeper than any package a job carries: parsing stops descending, keeps what lies
        // above the limit, and returns.
        const int depth = 200000;
        const QByteArray deep = QByteArray("(n=").repeated(depth) + QByteArray(")").repeated(depth);
        VnPackage package;
        QVERIFY(package.parse(deep.constData()));
        // Follows first children in a loop, so measuring the depth uses no stack of its own.
        int levels = 1;
        for (const VnPackage* node = &package; node->childCount() > 0; node = node->child(0))
            ++levels;
        // The bounds allow the limit to change: it must leave more than 100 levels, yet stop
        // before all 200000.
        QVERIFY(levels > 100);
        QVERIFY(levels < depth);
    }

    void packageCopiesDeeply()
    {
        VnPackage package;
        QVERIFY(package.parse("(job=(a=1)(b=(c=3)))"));
        VnPackage copy(package);
        // Child 1 is b, which has a child of its own, so the tree comparison below also covers the
        // nested level.
        QVERIFY(copy.child(1) != package.child(1));
        QCOMPARE(describe(copy), describe(package));
    }
};

QTEST_APPLESS_MAIN(TestVnEnv)
#include "tst_vnenv.moc"
