#pragma once

#include "VnMacro.h"
#include "VnRecord.h"

// A failure as a number of the library's message table plus placeholder values; wire class
// id 175. Also travels inside replies.
class VnError : public VnRecord<VnError>
{
public:
    VN_RECORD(175, "err")

    // The numbers the library sets itself (connections); the others arrive from peers.
    enum Number : int32_t {
        None = -1,
        NotConnected = 3,
        CompressFailed = 4,
        VersionWriteFailed = 6,
        CompressedLengthWriteFailed = 7,
        PlainLengthWriteFailed = 8,
        RawSendTimedOut = 9,
        UdpSocketFailed = 10,
        UdpBindFailed = 11,
        HostNotResolved = 12,
        UdpSendFailed = 13,
        OutOfMemory = 14,
        BlankFrame = 16,
        TcpReceiveFailed = 17,
        TcpVersionMismatch = 18,
        LengthReadFailed = 19,
        NoData = 20,
        UncompressFailed = 21,
        UdpBufferFailed = 27,
        UdpReceiveFailed = 29,
        UdpBlank = 30,
        UdpVersionMismatch = 31,
        HostUnspecified = 32,
        SendTimeoutNotSet = 33,
        ReceiveTimeoutNotSet = 34,
        ConnectFailed = 35,
        TcpSocketFailed = 38,
        FrameBodyNotReceived = 41,
        ReadWaitFailed = 42,
        WriteWaitFailed = 43,
    };

    int32_t number() const { return m_number; }
    void setNumber(int32_t number) { m_number = number; }
    // Stores a placeholder value; name without "$".
    void setValue(const VnString& name, const VnString& value) { m_values.set(name, value); }
    const VnMacro& values() const { return m_values; }

    // The template of the number with its placeholders filled in.
    VnString message() const;
    // The template of a number: "general error" for numbers outside the table.
    static const char* messageTemplate(int32_t number);

    template<class F> void fields(F& field)
    {
        field(1, "number", m_number);
        field(2, "values", m_values);
    }

private:
    int32_t m_number = None;
    VnMacro m_values;
};
