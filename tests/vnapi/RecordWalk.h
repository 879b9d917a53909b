#pragma once

#include "VnHash.h"
#include "VnList.h"
#include "VnRecord.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>

// Walks a record through its own field list, into nested records, lists and hashes, and hands
// every scalar member to a visitor with its path ("job.subjobs[1].host"). The fixtures below
// fill every field with a distinct value, flatten a record into comparable lines and collect
// the memory a record owns, so tests cover every field without naming each one.

namespace recordwalk {

template<class E>
E* listElement(VnList<E>*);
void listElement(...);
template<class T>
using ListElement = std::remove_pointer_t<decltype(listElement(static_cast<T*>(nullptr)))>;

template<class E>
E* hashElement(VnPackedHash<VnBaseHash<E>, E*>*);
void hashElement(...);
template<class T>
using HashElement = std::remove_pointer_t<decltype(hashElement(static_cast<T*>(nullptr)))>;

template<class Visitor, class T>
void walk(Visitor& visitor, T& node, const QString& path);

template<class Visitor>
struct FieldWalker
{
    Visitor& visitor;
    QString prefix;

    void operator()(int, const char* key, int32_t& member) { visitor.value(prefix + key, member); }
    void operator()(int, const char* key, int64_t& member) { visitor.value(prefix + key, member); }
    void operator()(int, const char* key, bool& member) { visitor.value(prefix + key, member); }
    void operator()(int, const char* key, VnString& member) { visitor.value(prefix + key, member); }
    void operator()(int, const char* key, VnSecretField secret)
    {
        visitor.value(prefix + key, secret.text);
    }
    template<class T>
    std::enable_if_t<std::is_base_of<VnPack, T>::value> operator()(int, const char* key, T& member)
    {
        walk(visitor, member, prefix + key);
    }
};

template<class Visitor, class T>
void walk(Visitor& visitor, T& node, const QString& path)
{
    if constexpr (std::is_same<T, VnString>::value) {
        visitor.value(path, node);
    } else if constexpr (!std::is_void<ListElement<T>>::value) {
        visitor.list(path, node);
        for (int i = 0; i < node.count(); ++i)
            walk(visitor, *node.at(i), QString("%1[%2]").arg(path).arg(i));
    } else if constexpr (!std::is_void<HashElement<T>>::value) {
        visitor.hash(path, node);
        node.forEach([&](const VnString& key, HashElement<T>* value) {
            const QString entry = QString("%1{%2}").arg(path, key.constData());
            visitor.value(entry + "#key", const_cast<VnString&>(key));
            walk(visitor, *value, entry);
        });
    } else {
        FieldWalker<Visitor> fields{visitor, path + "."};
        node.fields(fields);
    }
}

// Gives every field a value of its own; lists get two elements, hashes two entries. Child
// jobs ("children") go maxChildDepth levels deep.
struct Filler
{
    int next = 1;
    int maxChildDepth = 2;

    void value(const QString&, int32_t& member) { member = 1000 + next++; }
    void value(const QString&, int64_t& member) { member = -5000000000LL - next++; }
    void value(const QString&, bool& member) { member = (next++ % 2) == 0; }
    void value(const QString& path, VnString& member)
    {
        if (path.endsWith("#key"))
            return; // hash keys are chosen when the entry is made
        member = VnString(QString("%1 <&> %2").arg(path.section('.', -1)).arg(next++));
    }
    template<class L>
    void list(const QString& path, L& list)
    {
        if (path.count("children") > maxChildDepth)
            return;
        for (int i = 0; i < 2; ++i)
            list.append(new std::remove_pointer_t<decltype(list.at(0))>());
    }
    template<class H>
    void hash(const QString&, H& hash)
    {
        for (int i = 0; i < 2; ++i) {
            auto* key = new VnString(QString("key%1").arg(next++));
            hash.insertGrowing(new HashElement<H>(), key);
        }
    }
};

// One "path=value" line per scalar, in walk order.
struct Flattener
{
    QStringList lines;

    void value(const QString& path, int32_t& member)
    {
        lines << path + "=" + QString::number(member);
    }
    void value(const QString& path, int64_t& member)
    {
        lines << path + "=" + QString::number(member);
    }
    void value(const QString& path, bool& member) { lines << path + (member ? "=true" : "=false"); }
    void value(const QString& path, VnString& member)
    {
        lines << path + "=" + QString::fromUtf8(member.constData(), member.length());
    }
    template<class L>
    void list(const QString& path, L& list)
    {
        lines << path + "#count=" + QString::number(list.count());
    }
    template<class H>
    void hash(const QString& path, H& hash)
    {
        lines << path + "#count=" + QString::number(hash.count());
    }
};

// Addresses of the heap memory a record owns: text buffers and list and hash elements.
struct OwnedMemory
{
    QSet<const void*> addresses;

    void value(const QString&, int32_t&) {}
    void value(const QString&, int64_t&) {}
    void value(const QString&, bool&) {}
    void value(const QString&, VnString& member)
    {
        if (member.capacity() > 0)
            addresses.insert(member.constData());
        addresses.insert(&member);
    }
    template<class L>
    void list(const QString&, L& list)
    {
        for (int i = 0; i < list.count(); ++i)
            addresses.insert(list.at(i));
    }
    template<class H>
    void hash(const QString&, H&)
    {
    }
};

template<class T>
QStringList flatten(T& record, const QString& root)
{
    Flattener flattener;
    walk(flattener, record, root);
    return flattener.lines;
}

template<class T>
QSet<const void*> ownedMemory(T& record)
{
    OwnedMemory memory;
    walk(memory, record, "");
    return memory.addresses;
}

} // namespace recordwalk
