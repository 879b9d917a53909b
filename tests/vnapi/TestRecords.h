#pragma once

#include "VnList.h"
#include "VnRecord.h"
#include "VnStringList.h"

// Small records that exercise the record mechanism the way the wire records do.

// string field 1, int32 field 2
class TestPair : public VnRecord<TestPair>
{
public:
    VN_RECORD(900, "test_pair")
    VnString m_name;
    int32_t m_value = -1;

    template<class F>
    void fields(F& field)
    {
        field(1, "name", m_name);
        field(2, "value", m_value);
    }
};

// An empty record with class id 63.
class TestEmpty : public VnRecord<TestEmpty>
{
public:
    VN_RECORD(63, "host_name")
    template<class F>
    void fields(F&)
    {
    }
};

// One field of every wire type, plus a recursive list as child jobs have.
class TestNode;
VN_DECLARE_LIST(TestNodeList, TestNode, 901, "test_node_list");

class TestNode : public VnRecord<TestNode>
{
public:
    VN_RECORD(902, "test_node")
    int32_t m_id = 1;
    VnString m_label;
    int64_t m_big = -1;
    bool m_flag = true;
    TestPair m_pair;
    VnStringList m_tags;
    TestNodeList m_children;

    template<class F>
    void fields(F& field)
    {
        field(1, "id", m_id);
        field(2, "label", m_label);
        field(3, "big", m_big);
        field(4, "flag", m_flag);
        field(5, "pair", m_pair);
        field(6, "tags", m_tags);
        field(7, "children", m_children);
    }
};

// A record holding a nested empty record under field 9.
class TestHolder : public VnRecord<TestHolder>
{
public:
    VN_RECORD(903, "test_holder")
    TestEmpty m_inner;
    int32_t m_after = 0;

    template<class F>
    void fields(F& field)
    {
        field(9, "inner", m_inner);
        field(10, "after", m_after);
    }
};

// Two objects under one number (told apart by class id), and a derived record that shares
// numbers of its base with fields of other types.
VN_DECLARE_LIST(TestPairList, TestPair, 904, "test_pair_list");

class TestShared : public VnRecord<TestShared>
{
public:
    VN_RECORD(905, "test_shared")
    int32_t m_first = 0;
    VnStringList m_names;
    TestPairList m_pairs;
    int32_t m_last = 0;

    template<class F>
    void fields(F& field)
    {
        field(1, "first", m_first);
        field(3, "names", m_names);
        field(3, "pairs", m_pairs);
        field(4, "last", m_last);
    }
};

class TestDerived : public VnRecord<TestDerived, TestPair>
{
public:
    VN_RECORD(906, "test_derived")
    int32_t m_number = 0;   // same number as the base's string field 1
    VnString m_text;        // same number as the base's int field 2

    template<class F>
    void fields(F& field)
    {
        TestPair::fields(field);
        field(1, "number", m_number);
        field(2, "text", m_text);
    }
};
