#include "httpsresponder.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kkttest {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::vector<std::uint8_t> bytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

// Parses the head of `buffer` into `request`; 0 when incomplete, else the
// bytes of the head, -1 when malformed.
long parseHead(const std::string &buffer, HttpsResponder::Request &request, std::size_t &contentLength)
{
    const auto end = buffer.find("\r\n\r\n");
    if (end == std::string::npos)
        return 0;
    std::size_t lineEnd = buffer.find("\r\n");
    const std::string requestLine = buffer.substr(0, lineEnd);
    const auto space1 = requestLine.find(' ');
    const auto space2 = requestLine.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return -1;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    contentLength = 0;
    std::size_t pos = lineEnd + 2;
    while (pos < end) {
        const auto next = buffer.find("\r\n", pos);
        const std::string line = buffer.substr(pos, next - pos);
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            return -1;
        const std::string name = lower(line.substr(0, colon));
        request.headers[name] = trim(line.substr(colon + 1));
        if (name == "content-length")
            contentLength = std::stoul(request.headers[name]);
        pos = next + 2;
    }
    return static_cast<long>(end + 4);
}

const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

HttpsResponder::HttpsResponder()
    : m_server(TestTlsServer::Options{"localhost", false, [this](TlsServerConnection &c) { serve(c); }, false})
{
}

HttpsResponder::~HttpsResponder()
{
    m_server.stop();
}

void HttpsResponder::setReply(const std::string &path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[path] = std::move(reply);
}

std::string HttpsResponder::uri() const
{
    return fmt::format("https://127.0.0.1:{}", m_server.port());
}

int HttpsResponder::requests(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_received.begin(), m_received.end(),
                                          [&](const Request &r) { return r.target == path; }));
}

std::vector<HttpsResponder::Request> HttpsResponder::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void HttpsResponder::dropConnection()
{
    ++m_dropGeneration;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_serving && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool HttpsResponder::idle(TlsServerConnection &connection, int dropGeneration)
{
    // Silence on an open connection until the client leaves or the test ends.
    std::uint8_t byte[256];
    while (!connection.stopping() && m_dropGeneration == dropGeneration) {
        if (connection.read(byte, sizeof byte, 50) < 0)
            break;
    }
    return false;
}

bool HttpsResponder::answer(TlsServerConnection &connection, const Request &request, int dropGeneration)
{
    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        const std::string path = request.target.substr(0, request.target.find('?'));
        const auto found = m_replies.find(path);
        if (found != m_replies.end())
            reply = found->second;
        else
            reply.status = 404;
    }
    if (reply.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    if (reply.dropInstead)
        return false;
    std::string head = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: application/json\r\n", reply.status,
                                   reasonOf(reply.status));
    if (!reply.noContentLength)
        head += fmt::format("Content-Length: {}\r\n", reply.body.size());
    head += "\r\n";
    if (reply.stallHeader) {
        connection.write(bytesOf(head.substr(0, head.size() / 2)));
        return idle(connection, dropGeneration);
    }
    if (reply.splitHeader) {
        const std::size_t cut = head.size() / 2;
        if (!connection.write(bytesOf(head.substr(0, cut))))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return connection.write(bytesOf(head.substr(cut) + reply.body));
    }
    if (reply.stallBody || reply.truncateBody) {
        connection.write(bytesOf(head + reply.body.substr(0, reply.body.size() / 2)));
        return reply.stallBody ? idle(connection, dropGeneration) : false;
    }
    if (!connection.write(bytesOf(head + reply.body)))
        return false;
    return !reply.noContentLength;
}

void HttpsResponder::serve(TlsServerConnection &connection)
{
    m_serving = true;
    const int dropGeneration = m_dropGeneration;
    std::string buffer;
    std::uint8_t chunk[4096];
    while (!connection.stopping() && m_dropGeneration == dropGeneration) {
        Request request;
        std::size_t contentLength = 0;
        const long head = parseHead(buffer, request, contentLength);
        if (head < 0)
            break;
        if (head > 0 && buffer.size() >= static_cast<std::size_t>(head) + contentLength) {
            request.body = buffer.substr(static_cast<std::size_t>(head), contentLength);
            buffer.erase(0, static_cast<std::size_t>(head) + contentLength);
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back(request);
            }
            if (!answer(connection, request, dropGeneration))
                break;
            continue;
        }
        const int n = connection.read(chunk, sizeof chunk, 50);
        if (n < 0)
            break;
        buffer.append(reinterpret_cast<const char *>(chunk), static_cast<std::size_t>(n));
    }
    m_serving = false;
}

} // namespace kkttest
