/*
 * Checks the text that type::Path::toString() gives for combinations of path, rebuild option and
 * escape level, and that the option survives setPath(). In these cases a path that is not rebuilt
 * comes back as given, while a rebuilt one loses empty parts and has its backslashes multiplied.
 */
#include "util/Path.h"

#include <QtTest>

class TestPath : public QObject
{
    Q_OBJECT

private slots:
    void toString_data();
    void toString();
    void setPathKeepsTheOptions();
};

void TestPath::toString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("buildPath");
    QTest::addColumn<int>("escapeLevel");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain path, not rebuilt")
        << "/shots/a/0001.exr" << false << 1 << "/shots/a/0001.exr";
    QTest::newRow("escape level unused when not rebuilt")
        << R"(/shots/a\b.exr)" << false << 2 << R"(/shots/a\b.exr)";
    QTest::newRow("plain path, rebuilt, backslash doubled")
        << R"(/shots/a\b.exr)" << true << 1 << R"(/shots/a\\b.exr)";
    // Each level doubles the backslashes once more: one becomes two at level 1 and four at level
    // 2.
    QTest::newRow("rebuilt, escape level 2")
        << R"(/shots/a\b.exr)" << true << 2 << R"(/shots/a\\\\b.exr)";
    // The leading double slash of a server path stays, while the doubled slash inside and the one
    // at the end go.
    QTest::newRow("server path rebuilt without empty parts")
        << "//server//share/shot/" << true << 1 << "//server/share/shot";
    QTest::newRow("server path not rebuilt")
        << "//server/share/shot" << false << 1 << "//server/share/shot";
    QTest::newRow("empty") << "" << true << 1 << "";
}

void TestPath::toString()
{
    QFETCH(QString, text);
    QFETCH(bool, buildPath);
    QFETCH(int, escapeLevel);
    QFETCH(QString, expected);

    type::Path path(text, false);
    path.setBuildPath(buildPath);
    QCOMPARE(path.toString(escapeLevel), expected);
}

void TestPath::setPathKeepsTheOptions()
{
    type::Path path(QStringLiteral("/a/b"), false);
    path.setBuildPath(true);
    path.setPath(QStringLiteral("//host/share/x"));
    QCOMPARE(path.toString(0), QStringLiteral("//host/share/x"));
    path.setPath(QStringLiteral(R"(/c\d)"));
    // The doubled backslash shows that rebuilding is still on after two setPath() calls.
    QCOMPARE(path.toString(1), QStringLiteral(R"(/c\\d)"));
    QCOMPARE(type::Path().toString(1), QString());
}

QTEST_MAIN(TestPath)
#include "tst_path.moc"
