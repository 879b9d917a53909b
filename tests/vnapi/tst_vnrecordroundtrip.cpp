#include "RecordFiller.h"

#include "VnDataTable.h"
#include "VnDbField.h"
#include "VnDomain.h"
#include "VnEvent.h"
#include "VnField.h"
#include "VnFilter.h"
#include "VnHostStats.h"
#include "VnJobId.h"
#include "VnJobIdHash.h"
#include "VnLog.h"
#include "VnOperation.h"
#include "VnOrder.h"
#include "VnPost.h"
#include "VnPreference.h"
#include "VnQuery.h"
#include "VnResource.h"
#include "VnSubscription.h"
#include "VnVariableId.h"

#include <QtTest>

namespace {

QByteArray bytesOf(VnPack& record)
{
    record.encode();
    return QByteArray(record.data(), record.size());
}

struct RecordCase
{
    const char* name;
    int classId;
    const char* typeName;
    std::unique_ptr<VnPack> (*makeDefault)();
    std::unique_ptr<VnPack> (*makeFilled)();
};

template<class T> std::unique_ptr<VnPack> defaultOf()
{
    return std::make_unique<T>();
}

template<class T> std::unique_ptr<VnPack> filledOf()
{
    return filledRecord<T>();
}

#define RECORD_CASE(Class, Id, Type)                                                               \
    {                                                                                              \
#Class, Id, Type, &defaultOf < Class>, &filledOf < Class>                                  \
    }

const RecordCase kRecordCases[] = {
    RECORD_CASE(VnField, 22, "field"),
    RECORD_CASE(VnFieldList, 23, "field_list"),
    RECORD_CASE(VnFilter, 20, "filter"),
    RECORD_CASE(VnFilterList, 21, "filter_list"),
    RECORD_CASE(VnQuery, 24, "query"),
    RECORD_CASE(VnJobId, 19, "job_id"),
    RECORD_CASE(VnJobIdList, 18, "job_id_list"),
    RECORD_CASE(VnJobIdHash, 174, "job_id_hash"),
    RECORD_CASE(VnOrder, 169, "order"),
    RECORD_CASE(VnHostStats, 181, "host_stats"),
    RECORD_CASE(VnResource, 10, "resource"),
    RECORD_CASE(VnResourceList, 11, "resource_list"),
    RECORD_CASE(VnResourceHash, 67, "resource_hash"),
    RECORD_CASE(VnPost, 133, "post"),
    RECORD_CASE(VnPostList, 134, "post_list"),
    RECORD_CASE(VnVariableId, 130, "variable_id"),
    RECORD_CASE(VnVariableIdList, 131, "variable_id_list"),
    RECORD_CASE(VnLog, 36, "log"),
    RECORD_CASE(VnLogList, 37, "log_list"),
    RECORD_CASE(VnPreference, 204, "preference"),
    RECORD_CASE(VnDomain, 62, "domain"),
    RECORD_CASE(VnEvent, 16, "event"),
    RECORD_CASE(VnEventList, 17, "event_list"),
    RECORD_CASE(VnSubscription, 152, "subscription"),
    RECORD_CASE(VnSubscriptionList, 153, "subscription_list"),
    RECORD_CASE(VnDataTable, 38, "data_table"),
    RECORD_CASE(VnDataTableList, 39, "data_table_list"),
    RECORD_CASE(VnOperation, 132, "operation_id_list"),
    RECORD_CASE(VnDbField, 201, "db_field"),
    RECORD_CASE(VnDbRow, 202, "db_row"),
    RECORD_CASE(VnDbRows, 203, "db_rows"),
};

} // namespace

class TestVnRecordRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kRecordCases)); ++i)
            QTest::newRow(kRecordCases[i].name) << i;
    }

    // Binary and text form: a record with every field set decodes into a new record that
    // encodes to the same bytes.
    void roundTrip()
    {
        QFETCH(int, index);
        const RecordCase& c = kRecordCases[index];
        std::unique_ptr<VnPack> filled = c.makeFilled();
        QCOMPARE(filled->classId(), c.classId);
        QCOMPARE(QByteArray(filled->typeName().constData()), QByteArray(c.typeName));

        const QByteArray bytes = bytesOf(*filled);
        std::unique_ptr<VnPack> blank = c.makeDefault();
        QVERIFY2(bytesOf(*blank) != bytes, "the filler left the record at its defaults");

        std::unique_ptr<VnPack> fromBinary = c.makeDefault();
        QCOMPARE(fromBinary->decode(bytes.constData(), bytes.size()), int(VnDecodeOk));
        QCOMPARE(bytesOf(*fromBinary), bytes);

        const VnString text = filled->encodeToText();
        std::unique_ptr<VnPack> fromText = c.makeDefault();
        QVERIFY(fromText->decodeFromText(text));
        QCOMPARE(bytesOf(*fromText), bytes);
    }
};

QTEST_APPLESS_MAIN(TestVnRecordRoundTrip)
#include "tst_vnrecordroundtrip.moc"
