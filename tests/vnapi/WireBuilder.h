/*
 * Builds tagged binary record bodies by hand and reads back the field numbers of a body. Each
 * field is a 4-byte header, number then wire type as big-endian 16-bit halves, followed by its
 * payload; the append methods return the builder, so fields land in call order. Bodies carry no
 * version word: message() puts one in front and bodyOf() cuts it off the encoder's output.
 */
#pragma once

#include "VnPack.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// Hand-made tagged binary bodies, for decoding fields in orders and shapes that no encoder
// writes.
struct WireBuilder
{
    QByteArray bytes;

    WireBuilder& i32(int32_t v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        bytes.append(b, 4);
        return *this;
    }
    WireBuilder& header(int number, int type)
    {
        const char b[4] = {char(number >> 8), char(number), char(type >> 8), char(type)};
        bytes.append(b, 4);
        return *this;
    }
    WireBuilder& int32Field(int number, int32_t v) { return header(number, VnWireInt32).i32(v); }
    WireBuilder& charField(int number, char v)
    {
        header(number, VnWireChar);
        bytes.append(v);
        return *this;
    }
    WireBuilder& stringField(int number, const QByteArray& text)
    {
        // The length counts the text's bytes and no terminator follows: "alice" takes 4 + 4 + 5 =
        // 13 bytes.
        header(number, VnWireString).i32(text.size());
        bytes.append(text);
        return *this;
    }
    WireBuilder& objectField(int number, int classId, const QByteArray& body)
    {
        header(number, VnWireObject).i32(classId).i32(body.size());
        bytes.append(body);
        return *this;
    }
    // The nested form of a record: its body alone.
    WireBuilder& objectField(int number, VnPack& record)
    {
        return objectField(number, record.classId(), bodyOf(record));
    }
    // The whole-message form: version word 1, then the body.
    QByteArray message() const { return WireBuilder().i32(1).bytes + bytes; }

    static QByteArray encoded(VnPack& record)
    {
        // encode() has to run before data() and size() are read; the bytes are copied, so the
        // result outlives the record.
        record.encode();
        return QByteArray(record.data(), record.size());
    }
    static QByteArray bodyOf(VnPack& record) { return encoded(record).mid(4); }
};

// The field numbers of a body in the order they appear (nested bodies are not entered).
inline QList<int> fieldNumbers(const QByteArray& body)
{
    QList<int> numbers;
    int at = 0;
    auto be32 = [&](int pos) {
        return int32_t(uint32_t(uint8_t(body[pos])) << 24 | uint32_t(uint8_t(body[pos + 1])) << 16 |
                       uint32_t(uint8_t(body[pos + 2])) << 8 | uint32_t(uint8_t(body[pos + 3])));
    };
    while (at + 4 <= body.size()) {
        const int number = int(uint8_t(body[at])) << 8 | int(uint8_t(body[at + 1]));
        const int type = int(uint8_t(body[at + 2])) << 8 | int(uint8_t(body[at + 3]));
        at += 4;
        numbers << number;
        switch (type) {
        case VnWireInt32:
            at += 4;
            break;
        case VnWireByte:
        case VnWireChar:
            at += 1;
            break;
        case VnWireString:
            at += 4 + be32(at);
            break;
        case VnWireObject:
            // The size is the second word, after the class id, hence the offset of 4 and the 8
            // bytes skipped besides the body.
            at += 8 + be32(at + 4);
            break;
        case VnWireInt64:
            at += 8;
            break;
        default:
            // The payload length of an unknown type cannot be told, so the walk ends here, with
            // that field's number already listed.
            return numbers;
        }
    }
    return numbers;
}
