/*
 * Checks address parsing, loopback binding rules, synthetic MAC addresses, hosts-file lookup and
 * user masks by calling the classes directly, without starting a farm. One table of address texts
 * feeds a single test that runs each text through parsing, the loopback check and both bind modes,
 * so a row fixes all those answers together. The remaining tests build their own small objects and
 * share no state, so they can run in whatever order.
 */
#include "HostsFile.h"
#include "NetworkPolicy.h"
#include "Users.h"

#include <QtTest>

using vornfarm::HostsFile;
using vornfarm::NetworkPolicy;
using vornfarm::Users;

class TestNetworkPolicy : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dottedQuad");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("loopback") << "127.0.0.1" << true << true;
        QTest::newRow("other loopback") << "127.1.0.7" << true << true;
        QTest::newRow("private") << "10.0.0.5" << true << false;
        QTest::newRow("broadcast") << "255.255.255.255" << true << false;
        // The wildcard parses but is not loopback, so it may be bound only in the second mode.
        QTest::newRow("wildcard") << "0.0.0.0" << true << false;
        QTest::newRow("byte over 255") << "127.0.0.256" << false << false;
        QTest::newRow("name") << "localhost" << false << false;
        QTest::newRow("three groups") << "127.0.1" << false << false;
        QTest::newRow("empty group") << "127..0.1" << false << false;
        QTest::newRow("sign") << "127.0.0.+1" << false << false;
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, dottedQuad);
        QFETCH(bool, loopback);
        uint32_t address = 0;
        QCOMPARE(NetworkPolicy::parseDottedQuad(text, &address), dottedQuad);
        QCOMPARE(NetworkPolicy::isLoopbackText(text), loopback);
        // Only a successful parse leaves an address to turn back into text, so the round trip is
        // limited to those rows.
        if (dottedQuad)
            QCOMPARE(NetworkPolicy::toDotted(address), text);
        // only loopback, unless nothing but loopback exists anyway
        QCOMPARE(NetworkPolicy::mayBind(text, false), loopback);
        QCOMPARE(NetworkPolicy::mayBind(text, true), dottedQuad);
    }

    void syntheticMac()
    {
        QCOMPARE(NetworkPolicy::syntheticMac(0x7F01000A), QString("02:00:7F:01:00:0A"));
    }

    void hostsFile()
    {
        const HostsFile hosts = HostsFile::parse("127.0.0.1\tlocalhost\n"
                                                 "::1 localhost ip6-localhost\n"
                                                 "# 127.9.9.9 commented\n"
                                                 "127.0.1.1  Render07 render07.lab # trailing\n"
                                                 "bogus line\n"
                                                 "127.1.0.8 render08\n"
                                                 "127.1.0.9 render08\n");
        uint32_t address = 0;
        QVERIFY(hosts.addressOf("render07", &address));
        QCOMPARE(address, 0x7F000101u);
        QVERIFY(hosts.addressOf("RENDER07.lab", &address));
        QVERIFY(hosts.addressOf("render08", &address));
        QCOMPARE(address, 0x7F010008u); // the first entry wins
        QVERIFY(!hosts.addressOf("commented", &address));
        QVERIFY(!hosts.addressOf("ip6-localhost", &address));
        // Both render08 lines are kept as entries although lookup uses the first; the IPv6,
        // commented and malformed lines are dropped, which leaves 4.
        QCOMPARE(hosts.entries().size(), 4);
        QVERIFY(HostsFile::read("/nonexistent/hosts").entries().isEmpty());
    }

    void masks()
    {
        Users users;
        QCOMPARE(users.maskOf("anyone"), Users::kDefaultMask);
        QVERIFY(!users.isAdmin("anyone"));
        QVERIFY(users.has("anyone", Users::kLockHost));
        users.addAdmin("boss");
        QVERIFY(users.isAdmin("boss"));
        // This lowers users without an entry of their own to 0, while boss keeps the admin mask.
        users.setMask("", 0);
        QCOMPARE(users.maskOf("anyone"), 0u);
        QCOMPARE(users.maskOf("boss"), Users::kAdminMask);

        uint32_t mask = 0;
        QVERIFY(Users::parseMask("0x81FFFF3", &mask));
        QCOMPARE(mask, Users::kDefaultMask);
        QVERIFY(Users::parseMask("4294967295", &mask));
        QCOMPARE(mask, 0xFFFFFFFFu);
        // One more than the 32-bit maximum must be refused, not wrapped to 0.
        QVERIFY(!Users::parseMask("4294967296", &mask));
        QVERIFY(!Users::parseMask("-1", &mask));
        QVERIFY(!Users::parseMask("admin", &mask));
    }
};

QTEST_GUILESS_MAIN(TestNetworkPolicy)
#include "tst_networkpolicy.moc"
