// The wire layout of every record, pinned by hand: the field headers (number, wire type) and
// text keys its encoders write, in order. The expectations are written out independently of
// the records' own field lists, so a wrong number, type, key or order fails here even though
// encoder and decoder would still agree with each other.
#include "VnAddress.h"
#include "VnCallback.h"
#include "VnDuty.h"
#include "VnEnv.h"
#include "VnFault.h"
#include "VnField.h"
#include "VnFilter.h"
#include "VnGroupAccess.h"
#include "VnJobStats.h"
#include "VnMacro.h"
#include "VnMessage.h"
#include "VnMutex.h"
#include "VnOption.h"
#include "VnPassword.h"
#include "VnPathMap.h"
#include "VnProperty.h"
#include "VnReservation.h"
#include "VnResource.h"
#include "VnState.h"
#include "VnStatus.h"

#include <QtTest>

#include <memory>

namespace {

// One expected record. The class id picks the object to build, and typeName and fields are
// compared with what it reports. className only labels the test row and the failure message.
struct Layout
{
    int classId;
    const char* className;
    const char* typeName;
    const char* fields; // "number:type:key" per field, in encoder order
};

// Fields stand in the order they are written, which often differs from the order of their numbers,
// so do not sort them. Numbers may repeat within a record, as 3 does in VnFault, and a key may be
// a digit, as in VnOrder. A string split over several source lines needs the blank at the end of
// each part, or two fields would run together. An empty string means the record writes no field at
// all.
const Layout kLayouts[] = {
    {7, "VnMessage", "message",
     "1:1:tag 2:3:user 5:3:domain 6:4:mac_address 4:1:content_type "
     "3:4:content 7:1:version 8:3:vorn_domain 9:3:vorn_region"},
    {13, "VnAddress", "address", "1:1:value"},
    {155, "VnMacAddress", "macaddress", "1:3:value"},
    {50, "VnConfig", "config", "1:4:address 3:4:optionlist 0:4:options 2:3:name"},
    {154, "VnPathMap", "pathmap", "1:4:direct_map 2:4:direct_list"},
    {175, "VnError", "err", "1:1:number 2:4:values"},
    {52, "VnOldError", "error", "1:3:value"},
    {170, "VnIntro", "intro", "1:3:values"},
    {105, "VnFile", "file", "0:3:name 2:3:source 1:3:data"},
    {98, "VnMacro", "macro", "1:4:value"},
    {124, "VnMutex", "mutex", ""},
    {1, "VnJob", "job",
     "1:1:id 2:1:pid 4:1:priority 31:1:local_order 32:1:global_order "
     "3:1:pgrp 5:3:user 38:3:domain 35:3:password 6:4:status 7:4:subjobs "
     "8:3:name 12:1:cpus 85:1:max_cpus 20:1:todo 9:3:cluster 10:4:children "
     "11:4:agenda 13:4:callbacks 14:3:requirements 30:3:reservations "
     "34:3:restrictions 36:3:groups 37:3:hosts 41:3:host_order 15:3:data "
     "33:3:queue 16:3:prototype 17:3:path 18:3:reason 19:3:logpath "
     "21:4:cpus_tally 22:4:todo_tally 23:4:time_submit 39:4:time_start "
     "24:4:time_complete 26:1:flags 27:3:label 28:3:account 29:4:env "
     "40:3:kind 42:1:server_id 43:4:last_update 44:1:timeout 47:4:variables "
     "48:4:agenda_status 49:4:subjob_status 50:4:path_map 51:1:retry_subjob "
     "52:1:retry_work 53:3:omit_hosts 60:3:omit_groups 54:3:dependency "
     "55:4:deadline 56:3:mail_address 57:3:notes 58:3:prototype_path "
     "59:4:source_host 61:1:immediate_cpus 62:4:mask_status 63:4:eta "
     "64:3:range 65:1:agenda_timeout 66:1:auto_migrate_count "
     "67:1:retrywork_delay 68:4:p_agenda 69:1:p_agenda_priority "
     "70:1:p_agenda_cpus 71:3:prod_show 72:3:prod_shot 73:3:prod_seq "
     "74:3:prod_client 75:3:prod_dept 76:3:prod_custom1 77:3:prod_custom2 "
     "78:3:prod_custom3 79:3:prod_custom4 80:3:prod_custom5 81:3:preflights "
     "82:3:postflights 83:3:agenda_preflights 84:3:agenda_postflights"},
    {4, "VnSubjob", "subjob",
     "1:1:id 2:1:pid 3:3:host 4:4:status 5:4:address 7:3:data 8:3:result "
     "9:4:mac_address 10:1:retry 11:1:count 6:4:last_update 12:1:seq "
     "13:4:time_start 14:4:time_complete 15:3:allocations "
     "16:1:time_cumulative"},
    {14, "VnWork", "work",
     "1:3:name 2:1:sub_id 3:3:host 4:4:status 5:4:address 6:1:pid 7:3:data "
     "8:1:id 9:3:result 10:1:retry 19:1:retrydelay 11:1:count "
     "12:3:dependency 13:1:percent 14:4:last_update 15:1:seq "
     "16:4:time_start 17:4:time_complete 18:4:mac_address "
     "20:1:time_cumulative"},
    {59, "VnWorkId", "work_id", "1:1:id 2:3:name 3:1:work_id"},
    {197, "VnCallbackId", "callback_id", "1:1:id 2:1:callid"},
    {120, "VnVariable", "variable", "1:1:pid 2:3:name 3:3:value 4:1:cls 5:4:last_update"},
    {46, "VnCallback", "callback",
     "1:1:id 10:1:pid 3:3:code 6:3:triggers 2:1:language 5:1:max 4:1:count "
     "9:3:user 8:3:ready 11:4:lastupdate"},
    {24, "VnQuery", "query", "2:4:field_list 1:4:filter_list 3:1:limit 4:3:order_by"},
    {20, "VnFilter", "filter", "1:3:name 3:6:neg 4:4:fields 5:3:sign"},
    {22, "VnField", "field", "1:3:name 2:3:sign"},
    {19, "VnJobId", "job_id", "1:1:id 2:1:sub_id"},
    {30, "VnCommand", "command",
     "1:4:filter_list 2:4:job_id_list 3:4:work_id_list 4:4:group_list "
     "5:6:restrictions 6:1:limit 7:6:background 8:1:action "
     "9:4:callback_id_list"},
    {48, "VnModifyCommand", "modify_command",
     "1:4:filter_list 2:4:job_id_list 3:4:work_id_list 4:4:group_list "
     "5:6:restrictions 6:1:limit 7:6:background 8:1:action "
     "9:4:callback_id_list 10:4:job 11:4:fields"},
    {69, "VnBumpCommand", "bump_command",
     "1:4:filter_list 2:4:job_id_list 3:4:work_id_list 4:4:group_list "
     "5:6:restrictions 6:1:limit 7:6:background 8:1:action "
     "9:4:callback_id_list 10:1:diff 11:1:direction"},
    {169, "VnOrder", "order", "1:4:filter_list 2:3:2 3:1:action"},
    {33, "VnTime", "time", "1:1:value"},
    {2, "VnStatus", "status", "1:1:value"},
    {8, "VnState", "state", "1:1:value"},
    {32, "VnStatusTally", "status_tally",
     "0:1:running 1:1:blocked 2:1:complete 3:1:pending 4:1:suspended "
     "5:1:failed 6:1:killed 7:1:waiting 8:1:unknown 9:1:warning "
     "10:1:badlogin"},
    {36, "VnLog", "log",
     "1:1:job_id 2:1:sub_id 3:3:data 5:3:host 4:1:cls 6:1:work_id "
     "7:3:work_name 8:1:pos 9:7:fullsize"},
    {34, "VnHistory", "history", "1:1:job_id 2:1:sub_id 4:4:stamp 3:3:comment 5:3:work_id"},
    {44, "VnDuty", "duty", "2:4:subjob 1:4:job 3:4:host"},
    {25, "VnAssignment", "assignment",
     "1:4:job 2:4:subjob 3:1:proc_id 4:1:thread_id 5:4:stats 6:1:outpos "
     "7:1:errpos 8:4:work 9:6:develop 10:4:time_start 11:4:variable "
     "12:4:server_address 13:1:outstartpos 14:1:errstartpos 15:4:pathmap "
     "16:3:automounted 17:1:order"},
    {42, "VnJobStats", "job_stats",
     "1:1:job_id 2:1:sub_id 3:1:threads 4:4:start 5:4:end 6:1:max_memory "
     "7:1:max_swap 8:3:host"},
    {9, "VnHost", "host",
     "2:3:name 3:4:address 5:3:cluster 6:4:state 7:3:resources 12:1:flags "
     "13:3:properties 14:3:stats 15:3:restrictions 16:3:groups 17:4:subjobs "
     "18:3:locks 19:3:reason 20:3:description 21:4:mac_address "
     "22:3:job_types 23:4:last_update"},
    {63, "VnHostname", "host_name", "1:3:host 2:1:port 3:1:id"},
    {181, "VnHostStats", "host_stats",
     "1:4:mac_address 2:1:user_load 3:1:system_load 4:1:user_memory "
     "5:1:system_memory 6:1:user_swap 7:1:system_swap"},
    {172, "VnSupe", "supe",
     "1:3:name 2:4:address 3:4:state 4:1:flags 5:1:id 6:4:lastsync "
     "7:1:total 8:3:domain 9:3:region"},
    {10, "VnResource", "resource", "1:3:name 2:1:total 3:1:used 4:1:cls"},
    {90, "VnProperty", "property", "2:3:value 1:3:name 3:1:cls"},
    {133, "VnPost", "post", "2:1:pid 1:1:id 4:1:port 5:3:triggers 3:4:address"},
    {130, "VnVariableId", "variable_id", "1:1:pid 2:3:name 3:1:cls"},
    {200, "VnValue", "value", "1:3:value"},
    {188, "VnResult", "result",
     "3:4:fault_list 1:4:job_id_list 2:4:work_id_list 4:4:error "
     "5:4:hostname_list 6:4:callback_id_list"},
    {187, "VnFault", "fault", "1:4:error 2:4:job_id_list 3:4:work_id_list 3:4:hostname_list"},
    {189, "VnAdminOrder", "admin_order",
     "1:4:filter_list 2:3:2 3:1:action 2:1:value 3:3:user_name "
     "4:3:user_domain 5:4:user_list 6:3:method 7:3:group 8:4:config "
     "9:3:password 10:4:workers"},
    {190, "VnAdminResult", "admin_result",
     "3:4:fault_list 1:4:job_id_list 2:4:work_id_list 4:4:error "
     "5:4:hostname_list 6:4:callback_id_list 5:4:user_list"},
    {204, "VnPreference", "preference",
     "1:3:type 2:3:entity_path 3:3:entity_value 4:3:tier 5:3:preset "
     "6:3:user 7:6:mandate"},
    {95, "VnAccess", "access",
     "5:3:groups 8:3:sudo_job_filter 6:3:sudo_user_filter 1:3:name "
     "2:1:access 7:4:group_access 9:4:lastupdate 8:1:valid"},
    {101, "VnGroupAccess", "group_access", "5:3:user 1:3:name 2:1:access 3:1:valid 4:4:lastupdate"},
    {182, "VnPassword", "password",
     "1:3:user 2:3:domain 3:3:password 4:1:verified 5:1:valid "
     "6:4:lastupdate"},
    {62, "VnDomain", "domain", "1:3:name 2:1:id 3:3:region"},
    {43, "VnReport", "report", "2:4:subjob 1:4:job_stats 3:4:out_log 4:4:err_log"},
    {16, "VnEvent", "event",
     "1:1:category 11:3:label 2:1:job_id 3:1:sub_id 4:3:text_id 8:3:name "
     "7:3:extra 5:1:start 6:1:interval 9:1:flag 10:1:callback 12:1:pid "
     "13:1:id"},
    {152, "VnSubscription", "subscription", "2:4:address 1:1:port"},
    {38, "VnDataTable", "data_table", "1:4:col_labels 3:4:row_labels 4:4:data 7:3:title"},
    {93, "VnRequest", "request", "1:4:reservation 2:4:subjob"},
    {132, "VnOperation", "operation_id_list",
     "1:4:filter_list 3:4:job_id_list 2:4:variable_id_list 5:6:restrictions "
     "6:1:limit"},
    {171, "VnSync", "sync",
     "1:4:jobs 2:4:hosts 10:4:last_update 11:4:jobids 12:1:server_id "
     "14:1:max_jobid 15:1:content 16:4:hostconfigs 17:4:access "
     "18:4:group_access 20:4:passwords 21:1:mode"},
    {201, "VnDbField", "db_field", "1:3:name 2:1:datatype 3:3:data"},
    {53, "VnOption", "option", ""},
    {27, "VnReservation", "reservation", "1:3:name 2:1:count 3:1:cls 4:1:maximum 7:1:greediness"},
    {49, "VnEnv", "env", "1:4:keys 2:4:values 3:1:umask 4:3:cwd 5:4:mounts"},
};

// Records that travel only inside others are not in the message factory.
std::unique_ptr<VnPack> makeRecord(int classId)
{
    // Builds an empty record of the given class, owned by the caller. A record that the factory
    // does not create needs its own case here as well as a row in kLayouts; without the case it
    // falls through to the factory and the row fails.
    switch (classId) {
    case VnAddress::kClassId:
        return std::make_unique<VnAddress>();
    case VnPathMap::kClassId:
        return std::make_unique<VnPathMap>();
    case VnMacro::kClassId:
        return std::make_unique<VnMacro>();
    case VnMutex::kClassId:
        return std::make_unique<VnMutex>();
    case VnCallback::kClassId:
        return std::make_unique<VnCallback>();
    case VnFilter::kClassId:
        return std::make_unique<VnFilter>();
    case VnField::kClassId:
        return std::make_unique<VnField>();
    case VnStatus::kClassId:
        return std::make_unique<VnStatus>();
    case VnState::kClassId:
        return std::make_unique<VnState>();
    case VnDuty::kClassId:
        return std::make_unique<VnDuty>();
    case VnJobStats::kClassId:
        return std::make_unique<VnJobStats>();
    case VnResource::kClassId:
        return std::make_unique<VnResource>();
    case VnProperty::kClassId:
        return std::make_unique<VnProperty>();
    case VnFault::kClassId:
        return std::make_unique<VnFault>();
    case VnGroupAccess::kClassId:
        return std::make_unique<VnGroupAccess>();
    case VnPassword::kClassId:
        return std::make_unique<VnPassword>();
    case VnOption::kClassId:
        return std::make_unique<VnOption>();
    case VnReservation::kClassId:
        return std::make_unique<VnReservation>();
    case VnEnv::kClassId:
        return std::make_unique<VnEnv>();
    default:
        // The factory hands out a plain pointer, which the unique_ptr takes over. It can be null,
        // so the caller tests it before use.
        return std::unique_ptr<VnPack>(VnMessage::createByClassId(classId));
    }
}

// Reads four bytes with the high byte first, whatever the byte order of the machine: 00 00 01 02
// gives 258. The caller must have four bytes at p.
int32_t be32(const char* p)
{
    // Through a plain char, which may be signed, a byte from 0x80 up would be extended with ones
    // and spoil the higher bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // The top byte is widened to unsigned first, because shifting it by 24 as an int could
    // overflow.
    return int32_t((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}

// The top-level field headers of an encoding, walked by the wire rules alone.
QList<QPair<int, int>> headersOf(VnPack& record)
{
    // This fills the buffer that data() and size() describe, so it has to come before both; it is
    // also why the record is not passed as const.
    record.encode();
    // Four bytes stand in front of the first field and are no header. Starting at 0 would read
    // them as one and put every later step out of place.
    const char* p = record.data() + 4;
    const char* end = record.data() + record.size();
    QList<QPair<int, int>> headers;
    // A header takes four bytes, so the walk ends when fewer remain. A record without fields ends
    // here at once with an empty list.
    while (end - p >= 4) {
        // Number and type are 16 bits each, high byte first: 00 0A is field 10. The uint8_t casts
        // keep a signed char from spreading its sign into the result.
        const int number = int16_t((uint8_t(p[0]) << 8) | uint8_t(p[1]));
        const int type = int16_t((uint8_t(p[2]) << 8) | uint8_t(p[3]));
        p += 4;
        // Recorded before the value is skipped, so a field of unknown type still appears in the
        // list and shows up in the comparison.
        headers.append({number, type});
        switch (type) {
        // A fixed value of four bytes; no length goes with it.
        case 1:
            p += 4;
            break;
        // Both types carry one byte, and the table keeps them apart by their number alone.
        case 2:
        case 6:
            p += 1;
            break;
        case 7:
            p += 8;
            break;
        // A length of four bytes comes first, then that many bytes: a length of 5 moves on by 9,
        // and an empty text by 4.
        case 3:
            p += 4 + be32(p);
            break;
        // Here the length is in the second group of four bytes, so a body of 12 bytes moves on by
        // 20. The body is stepped over as a whole, which keeps the fields of a nested record out
        // of the list.
        case 4:
            p += 8 + be32(p + 4);
            break;
        default:
            return headers; // no length known: a layout check fails on it anyway
        }
    }
    return headers;
}

// The element names of the text form at depth 0, in order.
QList<QByteArray> textKeysOf(VnPack& record)
{
    // The text form comes from a separate call, so its keys can be set against the binary headers
    // and a field present in only one of the two is noticed.
    const VnString text = record.encodeToText();
    QList<QByteArray> keys;
    for (const QByteArray& line : QByteArray(text.constData(), text.length()).split('\n')) {
        // Depth is judged by the start of the line: a line counts when its first character opens
        // an element, and indented lines and closing tags do not. The key runs up to the first
        // '>', so <id>0</id> gives id.
        if (line.startsWith('<') && !line.startsWith("</"))
            keys.append(line.mid(1, line.indexOf('>') - 1));
    }
    return keys;
}

// Joins both encodings into one string of the form used in kLayouts. Headers and keys are matched
// by position and not by name, so a field missing from one form shifts all the pairs after it, and
// the failure shows where that begins.
QByteArray layoutOf(VnPack& record)
{
    const QList<QPair<int, int>> headers = headersOf(record);
    const QList<QByteArray> keys = textKeysOf(record);
    QList<QByteArray> fields;
    // The longer list sets the count, so extra entries on either side are reported and not cut
    // off.
    for (int i = 0; i < qMax(headers.size(), keys.size()); ++i) {
        // A dash fills the place of a missing header or key. A third header 5 of type 3 without a
        // key gives 5:3:-, which matches no expected field.
        const QByteArray number = i < headers.size() ? QByteArray::number(headers[i].first) : "-";
        const QByteArray type = i < headers.size() ? QByteArray::number(headers[i].second) : "-";
        const QByteArray key = i < keys.size() ? keys[i] : "-";
        fields.append(number + ':' + type + ':' + key);
    }
    // The single blank must agree with the separator in kLayouts. With no fields the result is an
    // empty string, which is what the rows for VnMutex and VnOption expect.
    return fields.join(' ');
}

} // namespace

class TestVnWireLayout : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        // The table carries an index and not the row itself, so Layout needs no handling by Qt's
        // meta-type system.
        QTest::addColumn<int>("index");
        // The size comes from the array, so a new row is tested without a change here. Labelled by
        // class name, a single record can be run from the command line.
        for (int i = 0; i < int(std::size(kLayouts)); ++i)
            QTest::newRow(kLayouts[i].className) << i;
    }

    void layout()
    {
        QFETCH(int, index);
        const Layout& expected = kLayouts[index];
        std::unique_ptr<VnPack> record;
        // The message is built here and not in makeRecord(), because setContent() is called on the
        // concrete type before the pointer becomes a VnPack.
        if (expected.classId == VnMessage::kClassId) {
            // the content field is written only when there is content
            auto message = std::make_unique<VnMessage>();
            // The kind of content does not matter: its body is skipped by the walk, and only the
            // outer header 3:4 is compared.
            message->setContent(new VnField);
            record = std::move(message);
        } else {
            // The other records are compared as constructed, with no values set, so the expected
            // lists describe what an untouched record writes.
            record = makeRecord(expected.classId);
        }
        // A failed check leaves the slot, so a null record is never followed below; the class name
        // says which row it was.
        QVERIFY2(record, expected.className);
        // Compared before the layout, so a wrong case in makeRecord() is reported as a wrong class
        // and not as a long list of differing fields.
        QCOMPARE(record->classId(), expected.classId);
        QCOMPARE(QByteArray(record->typeName().constData()), QByteArray(expected.typeName));
        // One comparison covers numbers, wire types, keys and their order. When a record gains a
        // field on purpose, its row in kLayouts has to be extended by hand at the same position.
        QCOMPARE(layoutOf(*record), QByteArray(expected.fields));
    }
};

QTEST_APPLESS_MAIN(TestVnWireLayout)
#include "tst_vnwirelayout.moc"
