#pragma once

#include <cstdint>

// The socket calls of the client library, over POSIX sockets. Addresses are IPv4 in host
// order; descriptors are -1 when there is none. Calls that fail leave errno set, so that
// errorText() describes the failure.
class VnSocket
{
public:
    enum class Wait { Ready, TimedOut, Failed };
    enum class Connect { Connected, TimedOut, Failed };

    static int openStream();
    static int openDatagram();
    static void close(int socket);

    static bool setSendTimeout(int socket, int milliseconds);
    static bool setReceiveTimeout(int socket, int milliseconds);
    static bool enableBroadcast(int socket);
    // Binds to any local address on a port the system chooses.
    static bool bindAnyPort(int socket);

    // Connects without blocking longer than milliseconds and reads the outcome back from the
    // socket, since a refused connect also reports the socket writable. The socket blocks
    // again afterwards.
    static Connect connect(int socket, uint32_t address, int port, int milliseconds);

    // Waits for readability (forRead) or writability; signals do not shorten the wait.
    static Wait wait(int socket, int milliseconds, bool forRead);

    // Never raises SIGPIPE; the results are those of send/recv.
    static long send(int socket, const void* bytes, long length);
    // waitAll keeps reading until length bytes arrived, the peer closed or the time-out hit.
    static long receive(int socket, void* bytes, long length, bool waitAll = false);
    static long sendTo(int socket, const void* bytes, long length, uint32_t address, int port);
    static long receiveFrom(int socket, void* bytes, long length, uint32_t& address, int& port);

    // The first IPv4 address of a host name.
    static bool resolve(const char* host, uint32_t& address);

    // The C library's description of the last failure.
    static const char* lastErrorText();
};
