#pragma once

#include "VnAddress.h"
#include "VnMacAddress.h"
#include "VnPack.h"

// One request or reply: the tag, the sender's identity and at most one record as content.
// The content's class is known only from the class id in the stream, so decoding creates it
// through the record factory.
class VnMessage : public VnPack
{
public:
    static constexpr int kClassId = 7;
    static constexpr int kProtocolVersion = 530;

    VnMessage() = default;
    explicit VnMessage(int32_t tag)
        : m_tag(tag)
    {
    }
    VnMessage(const VnMessage&) = delete;
    VnMessage& operator=(const VnMessage&) = delete;
    ~VnMessage() override;

    int classId() const override { return kClassId; }
    VnString typeName() const override { return VnString("message"); }
    void encodeBinary() override;
    void decodeBinaryField() override;
    void encodeText() override;
    void decodeText() override;
    // Reads field 3 through the factory into content.
    virtual void decodeContent(int field, VnPack*& content);

    int32_t tag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }
    int32_t version() const { return m_version; }
    // Replies of older peers carry older versions; the library itself always speaks 530.
    void setVersion(int32_t version) { m_version = version; }
    int32_t contentType() const { return m_contentType; }
    // A test peer uses it to send a content type that does not match the content.
    void setContentType(int32_t type) { m_contentType = type; }

    // Attaches a record without deleting the one attached before; null detaches.
    void setContent(VnPack* content);
    VnPack* content() const { return m_content; }
    // Detaches the content and hands it to the caller.
    VnPack* takeContent();
    void deleteContent();

    const VnString& user() const { return m_user; }
    const VnString& domain() const { return m_domain; }
    const VnString& vornDomain() const { return m_vornDomain; }
    const VnString& vornRegion() const { return m_vornRegion; }
    const VnMacAddress& macAddress() const { return m_macAddress; }
    const VnAddress& peerAddress() const { return m_peerAddress; }
    void setUser(const VnString& user) { m_user = user; }
    void setDomain(const VnString& domain) { m_domain = domain; }
    void setVornDomain(const VnString& domain) { m_vornDomain = domain; }
    void setVornRegion(const VnString& region) { m_vornRegion = region; }
    void setMacAddress(const VnMacAddress& mac) { m_macAddress.setText(mac.value()); }
    void setPeerAddress(const VnAddress& address) { m_peerAddress = address; }

    // A new record of the factory's class for the id, or null (logged) for an unknown id.
    static VnPack* createByClassId(int32_t classId);
    // Whether the factory knows the class id.
    static bool isRegisteredClassId(int32_t classId);

private:
    int32_t m_tag = 0;
    VnAddress m_peerAddress; // where the message arrived from; never encoded
    VnMacAddress m_macAddress;
    VnString m_user;
    VnString m_domain;
    VnString m_vornDomain;
    VnString m_vornRegion;
    int32_t m_version = kProtocolVersion;
    int32_t m_contentType = 0;
    VnPack* m_content = nullptr;
};
