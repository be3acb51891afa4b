#pragma once

#include "tlsserver.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kkttest {

// An HTTP/1.1 responder over TestTlsServer (127.0.0.1, a port chosen by the
// system, the test CA's certificate for 127.0.0.1). Connections are kept
// alive and served one at a time; every request is recorded. Each path gets
// its own reply; a path without one answers 404.
class HttpsResponder
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        int delayMs = 0;              // wait before answering
        bool splitHeader = false;     // the header block in two writes, 150 ms apart
        bool stallHeader = false;     // half the header block, then silence on an open connection
        bool stallBody = false;       // the header and half the body, then silence
        bool truncateBody = false;    // the header and half the body, then the connection closes
        bool noContentLength = false; // the body ends when the connection closes
        bool dropInstead = false;     // the connection closes without an answer
    };

    struct Request
    {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    HttpsResponder();
    ~HttpsResponder();

    void setReply(const std::string &path, Reply reply);
    // "https://127.0.0.1:PORT"
    std::string uri() const;
    std::uint16_t port() const { return m_server.port(); }
    int connections() const { return m_server.connections(); }
    int handshakes() const { return m_server.handshakes(); }
    int requests(const std::string &path) const;
    std::vector<Request> received() const;
    // Closes the connection being served, if any, and waits (5 s at most)
    // until it is closed.
    void dropConnection();

private:
    void serve(TlsServerConnection &connection);
    // False when the connection is to end.
    bool answer(TlsServerConnection &connection, const Request &request, int dropGeneration);
    bool idle(TlsServerConnection &connection, int dropGeneration);

    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::vector<Request> m_received;
    std::atomic<int> m_dropGeneration{0};
    std::atomic<bool> m_serving{false};
    TestTlsServer m_server; // last: stopped first
};

} // namespace kkttest
