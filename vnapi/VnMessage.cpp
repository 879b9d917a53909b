/*
 * Moves a message between memory and its binary and text forms, and manages the content record
 * attached to it. The binary reader runs once per field header, so its calls are a series of tries
 * of which at most one takes the field. Content arrives with its class id: decodeContent() creates
 * a record for that id, decodes the body into it and attaches it only after success.
 */
#include "VnMessage.h"

namespace {
const VnString kTagKey("tag");
const VnString kUserKey("user");
const VnString kDomainKey("domain");
const VnString kMacKey("mac_address");
const VnString kContentTypeKey("content_type");
const VnString kContentKey("content");
const VnString kVersionKey("version");
const VnString kVornDomainKey("vorn_domain");
const VnString kVornRegionKey("vorn_region");
// What decoding books for creating a content record (the largest records are a few KB).
constexpr int64_t kContentCost = 4096;
} // namespace

VnMessage::~VnMessage()
{
    deleteContent();
}

void VnMessage::setContent(VnPack* content)
{
    m_content = content;
    // Detaching with null leaves the content type as it was.
    if (content)
        m_contentType = content->classId();
}

VnPack* VnMessage::takeContent()
{
    VnPack* content = m_content;
    m_content = nullptr;
    // The destructor no longer sees the record, so the caller must delete it or attach it
    // elsewhere.
    return content;
}

void VnMessage::encodeBinary()
{
    writeInt(1, m_tag);
    writeString(2, m_user);
    writeString(5, m_domain);
    writeObject(6, m_macAddress);
    // The content type goes out separately from the class id inside field 3, so the two can
    // differ.
    writeInt(4, m_contentType);
    if (m_content)
        writeObject(3, *m_content);
    writeInt(7, m_version);
    writeString(8, m_vornDomain);
    writeString(9, m_vornRegion);
}

void VnMessage::decodeBinaryField()
{
    readInt(1, m_tag);
    readString(2, m_user);
    readString(5, m_domain);
    readObject(6, m_macAddress);
    readInt(4, m_contentType);
    decodeContent(3, m_content);
    readInt(7, m_version);
    readString(8, m_vornDomain);
    readString(9, m_vornRegion);
}

void VnMessage::decodeContent(int field, VnPack*& content)
{
    int32_t id = 0;
    if (!headerIs(field, VnWireObject) || !takeInt32(id))
        return;
    // The old record goes before the new one is read, so a failed decode does not bring it back. A
    // caller that passes another slot keeps its own record.
    if (&content == &m_content)
        deleteContent();
    // Booked before the record is created, so that many tiny content fields cannot allocate
    // without limit.
    if (!chargeDecode(kContentCost))
        return;
    VnPack* created = createByClassId(id);
    // The id has been taken but the body length has not, so the rest of the enclosing body is
    // dropped rather than read from the middle of a field.
    if (!created || created->classId() != id) {
        delete created;
        dropBody();
        return;
    }
    if (!readNestedBody(*created)) {
        delete created;
        return;
    }
    content = created;
}

void VnMessage::encodeText()
{
    writeTextInt(kTagKey, m_tag);
    writeTextString(kUserKey, m_user);
    writeTextString(kDomainKey, m_domain);
    writeTextObject(kMacKey, m_macAddress);
    writeTextInt(kContentTypeKey, m_contentType);
    if (m_content)
        writeTextObject(kContentKey, *m_content);
    writeTextInt(kVersionKey, m_version);
    writeTextString(kVornDomainKey, m_vornDomain);
    writeTextString(kVornRegionKey, m_vornRegion);
}

void VnMessage::decodeText()
{
    readTextInt(kTagKey, m_tag);
    readTextString(kUserKey, m_user);
    readTextString(kDomainKey, m_domain);
    readTextObject(kMacKey, m_macAddress);
    readTextInt(kContentTypeKey, m_contentType);
    // Text decoding creates nothing: only content that is already attached is read.
    if (m_content)
        readTextObject(kContentKey, *m_content);
    readTextInt(kVersionKey, m_version);
    readTextString(kVornDomainKey, m_vornDomain);
    readTextString(kVornRegionKey, m_vornRegion);
}
