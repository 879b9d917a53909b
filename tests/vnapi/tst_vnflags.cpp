/*
 * Checks the conversion between flag words and their comma-separated names: job and client flags
 * from text to number, worker flags from number to text. Job and client names are separate sets,
 * so a name from one means nothing in the other. A plain decimal number is accepted in place of
 * names.
 */
#include "VnFlags.h"

#include <QtTest>

class TestVnFlags : public QObject
{
    Q_OBJECT

private slots:
    void jobFlags_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("flags");
        // mail is 0x400 and auto_mount is 0x8, and the bits are combined into 0x408.
        QTest::newRow("two names") << QByteArray("mail,auto_mount") << 0x408;
        QTest::newRow("unknown word ignored") << QByteArray("mail, unknown") << 0x400;
        // The bits are combined with OR; adding them would give 0x800.
        QTest::newRow("name twice") << QByteArray("mail,mail") << 0x400;
        QTest::newRow("old spelling") << QByteArray("uninterruptable") << 0x1;
        QTest::newRow("spelling") << QByteArray("uninterruptible") << 0x1;
        // Blanks around each name are trimmed: grid gives 0x4 and no_defaults 0x80000.
        QTest::newRow("blanks around items") << QByteArray(" grid ,  no_defaults ") << 0x80004;
        QTest::newRow("case counts") << QByteArray("Mail,GRID") << 0;
        // Nineteen names for nineteen bits: of the lowest twenty, only 0x80 has no job flag name.
        QTest::newRow("every name")
            << QByteArray("uninterruptible,memory_hard_limit,grid,auto_mount,export_environment,"
                          "expand,thrifty,host_list,elite,mail,disable_windows_job_object,"
                          "disable_cpu_limit,disable_auto_complete,auto_wrangling,p_agenda,"
                          "migrate_on_frame_retry,convert_path,enable_windows_job_object,"
                          "no_defaults")
            << 0xFFF7F;
        QTest::newRow("client name is no job flag") << QByteArray("ssl") << 0;
        // A number is taken as the flag word itself; 1032 is 0x408, the same as "mail,auto_mount".
        QTest::newRow("number") << QByteArray("1032") << 1032;
        QTest::newRow("minus one") << QByteArray("-1") << -1;
        // The leading blank stops the text from counting as a number, so it is looked up as a name
        // and ignored.
        QTest::newRow("number after a blank") << QByteArray(" 1032") << 0;
        QTest::newRow("hex text is no number") << QByteArray("0x408") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }

    void jobFlags()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, flags);
        QCOMPARE(vn_job_flags_from_string(VnString(input.constData())), flags);
    }

    void clientFlags_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("flags");
        // 64 for ssl plus 128 for restrict_domain.
        QTest::newRow("both") << QByteArray("ssl,restrict_domain") << 192;
        QTest::newRow("one") << QByteArray("restrict_domain") << 128;
        QTest::newRow("job name is no client flag") << QByteArray("mail") << 0;
        QTest::newRow("number") << QByteArray("64") << 64;
        QTest::newRow("empty") << QByteArray() << 0;
    }

    void clientFlags()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, flags);
        QCOMPARE(vn_client_flags_from_string(VnString(input.constData())), flags);
    }

    void workerFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("names");
        // The output order is fixed and does not follow the bits: dynamic is 0x2, yet comes before
        // dedicated, which is 0x1.
        QTest::newRow("dynamic first") << 0x3 << QByteArray("dynamic,dedicated");
        QTest::newRow("rotate_logs before ssl") << 0x60 << QByteArray("rotate_logs,ssl");
        // Without any flag the text is "0", not an empty string. The next row gives the same for a
        // bit that has no name.
        QTest::newRow("none") << 0 << QByteArray("0");
        QTest::newRow("unnamed bit only") << 0x400 << QByteArray("0");
        QTest::newRow("unnamed bit ignored") << 0x401 << QByteArray("dedicated");
        QTest::newRow("all ten")
            << 0x3FF
            << QByteArray("dynamic,dedicated,auto_mount,remove_logs,load_profile,rotate_logs,ssl,"
                          "enable_winbind,disable_quickboot,auto_remove");
    }

    void workerFlags()
    {
        QFETCH(int, flags);
        QFETCH(QByteArray, names);
        QCOMPARE(QByteArray(vn_worker_flags_to_string(flags).constData()), names);
    }
};

QTEST_APPLESS_MAIN(TestVnFlags)
#include "tst_vnflags.moc"
