#include "net/HttpClient.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "TlsPeers.h"

using namespace tolvan;
using namespace tolvan::test;

namespace {

const std::string kUserAgent = "User-Agent: Pellory's qznHTTP Component V1.0\r\n";

// Everything the client reported, in order.
struct Recorder {
    std::vector<std::string> events;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::vector<std::int64_t> totals;

    void attach(HttpClient& c)
    {
        c.OnConnected = [this](int code, const std::string& d) { events.push_back("connected " + std::to_string(code) + " " + d); };
        c.OnDisconnected = [this](int code, const std::string& d) { events.push_back("disconnected " + std::to_string(code) + " " + d); };
        c.OnHeader = [this](const std::string& f, const std::string& v) { headers.emplace_back(f, v); };
        c.OnStartTransfer = [this] { events.push_back("start"); };
        c.OnTransfer = [this](std::int64_t total, std::string_view piece) {
            body.append(piece);
            totals.push_back(total);
        };
        c.OnEndTransfer = [this] { events.push_back("end"); };
        c.OnError = [this](int code, const std::string& d) { events.push_back("error " + std::to_string(code) + " " + d); };
    }
};

// The message of the HttpError an action throws, or "" when it succeeds.
std::string run(HttpClient& c, HttpAction action)
{
    try {
        c.setAction(action);
    } catch (const HttpError& e) {
        return e.what();
    }
    return "";
}

// Python's http.server with our handler, recording each request to a file.
class WebServer {
public:
    explicit WebServer(int defaultStatus = 200)
        : port_(freeLoopbackPort()),
          process_({python3(), supportScript("http_test_server.py"), std::to_string(port_), log_.path(),
                    std::to_string(defaultStatus)})
    {
        process_.waitUntilAccepting(port_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string hostHeader() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
    std::string request(int n) const { return log_.read("request-" + std::to_string(n)); }

private:
    TempDir log_;
    int port_;
    ChildProcess process_;
};

// A raw-socket server playing one scenario on every connection.
class RawServer {
public:
    explicit RawServer(const std::string& scenario, const std::string& arg = "")
        : port_(freeLoopbackPort()),
          process_({python3(), supportScript("raw_http_server.py"), std::to_string(port_), scenario, arg})
    {
        process_.waitUntilAccepting(port_);
    }
    // Serves `reply` byte for byte.
    static std::unique_ptr<RawServer> replying(const TempDir& dir, const std::string& reply)
    {
        dir.write("reply", reply);
        return std::make_unique<RawServer>("reply", dir.file("reply"));
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int port_;
    ChildProcess process_;
};

// Calls `action` from the pump once `afterMs` have passed: what a window
// timer does while the client waits.
struct TimerPump : EventPump {
    std::chrono::steady_clock::time_point due;
    std::function<void()> action;
    int pumps = 0;
    void arm(int afterMs, std::function<void()> a)
    {
        due = std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs);
        action = std::move(a);
    }
    void processEvents() override
    {
        ++pumps;
        if (action && std::chrono::steady_clock::now() >= due) {
            auto a = std::move(action);
            action = nullptr;
            a();
        }
    }
};

std::string pattern(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i % 251);
    return s;
}

}  // namespace

TEST(HttpClientUrl, SplitsSchemeHostPortAndPath)
{
    HttpClient c;
    c.setURL("http://www.example.test:8080/add.cgi?url=a&b=c");
    EXPECT_EQ(c.scheme(), "http");
    EXPECT_EQ(c.host(), "www.example.test");
    EXPECT_EQ(c.port(), 8080);
    EXPECT_EQ(c.path(), "/add.cgi?url=a&b=c");

    c.setURL("http://www.example.test");  // ends with the host: path "/"
    EXPECT_EQ(c.port(), 80);
    EXPECT_EQ(c.path(), "/");

    c.setURL("bare.example.test");  // no scheme: the whole text is the host
    EXPECT_EQ(c.scheme(), "http");
    EXPECT_EQ(c.host(), "bare.example.test");

    c.setURL("FTP://files.example.test/pub");
    EXPECT_EQ(c.scheme(), "FTP");
    EXPECT_EQ(c.path(), "/pub");

    c.setURL("http://[::1]:81/x");
    EXPECT_EQ(c.host(), "::1");
    EXPECT_EQ(c.port(), 81);

    c.setURL("http://h.example.test:99999/");  // no such port
    EXPECT_EQ(c.port(), 0);
}

TEST(HttpClientUrl, ANewHostForgetsTheCredentials)
{
    HttpClient c;
    c.setURL("http://one.example.test/");
    c.setUser("Aladdin");
    c.setPassword("open sesame");
    EXPECT_EQ(c.authorization(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    c.setURL("http://one.example.test/other");
    EXPECT_EQ(c.User(), "Aladdin");
    c.setURL("http://two.example.test/");
    EXPECT_EQ(c.User(), "");
    EXPECT_EQ(c.authorization(), "");
    EXPECT_EQ(basicAuthorization("a", "b"), "Basic YTpi");
    EXPECT_EQ(basicAuthorization("ab", "c"), "Basic YWI6Yw==");
}

TEST(HttpClientErrors, WinsockNumbersAndTexts)
{
    EXPECT_EQ(winsockDescription(0), "Ok");
    EXPECT_EQ(winsockDescription(10061), "Connection refused");
    EXPECT_EQ(winsockDescription(10066), "Directory not empt");
    EXPECT_EQ(winsockDescription(11004), "Valid name, no data record (check DNS setup)");
    EXPECT_EQ(winsockDescription(12345), "(no description available)");
    EXPECT_EQ(winsockCodeFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(winsockCodeFromErrno(ETIMEDOUT), 10060);
    EXPECT_EQ(winsockCodeFromErrno(ECONNRESET), 10054);
    EXPECT_EQ(winsockCodeFromErrno(EHOSTUNREACH), 10065);
    EXPECT_EQ(winsockCodeFromErrno(ENETUNREACH), 10051);
    EXPECT_EQ(winsockCodeFromLookup(EAI_NONAME, 0), 11001);
    EXPECT_EQ(winsockCodeFromLookup(EAI_AGAIN, 0), 11002);
    EXPECT_STREQ(HttpError(151, "302 Found").what(), "151: 302 Found");

    HttpClient c;
    EXPECT_EQ(c.WinsockStatus(), "Down");
    c.setWinsockLoaded(true);
    EXPECT_TRUE(c.WinsockLoaded());
    EXPECT_NE(c.WinsockStatus(), "Down");
    EXPECT_FALSE(c.WinsockInfo().empty());
}

TEST(HttpClientErrors, RequestsThatCannotStart)
{
    HttpClient c;
    c.setURL("http://127.0.0.1:1/");
    c.setAction(httpResetHeaders);
    EXPECT_EQ(c.URL(), "");
    EXPECT_EQ(run(c, httpGet), "152: No server specified in URL.");

    c.setURL("ftp://files.example.test/pub/file.txt");
    EXPECT_EQ(run(c, httpGet), "153: Specified URLScheme is invalid.");

    c.setURL("http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/");
    c.setPostFile("/nonexistent/file/to/post");
    EXPECT_EQ(run(c, httpPost), "302: Can't open file for reading/writing.");
}

TEST(HttpClientErrors, RefusedPortAndUnknownHost)
{
    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setURL("http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/");
    EXPECT_EQ(run(c, httpGet), "10061: Interrupted.");
    EXPECT_EQ(c.lastErrorCode(), 10061);
    EXPECT_EQ(r.events, std::vector<std::string>{"connected 10061 Connection refused"});

    // A name with an empty label: the resolver refuses it without asking any DNS server.
    c.setURL("http://no..such..host/");
    EXPECT_EQ(run(c, httpGet), "11001: [11001] Host not found.");
}

TEST(HttpClientWeb, GetSendsTheExactHeadAndReportsEveryEvent)
{
    WebServer server;
    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setURL(server.url("/echo?x=1&y=two"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(server.request(1), "GET /echo?x=1&y=two HTTP/1.0\r\n" + server.hostHeader() + kUserAgent + "\r\n");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.totals, std::vector<std::int64_t>{5});
    EXPECT_EQ(r.events, (std::vector<std::string>{"connected 0 OK", "start", "end", "disconnected 0 OK"}));
    ASSERT_FALSE(r.headers.empty());
    EXPECT_EQ(r.headers.back(), (std::pair<std::string, std::string>{"Content-Length", "5"}));

    // Optional headers, in their fixed order, then the further lines.
    c.setUser("u");
    c.setPassword("p");
    c.setAccept("text/html");
    c.setFrom("me@example.test");
    c.setReferer("http://ref.example.test/");
    c.setPragma("no-cache");
    c.setIfModifiedSince("Sat, 01 Jan 2000 00:00:00 GMT");
    c.extraHeaders() = {"X-One: 1", "X-Two: 2"};
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(server.request(2), "GET /echo?x=1&y=two HTTP/1.0\r\n" + server.hostHeader()
                                     + "Authorization: Basic dTpw\r\nAccept: text/html\r\nFrom: me@example.test\r\n"
                                     + kUserAgent
                                     + "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n"
                                       "Referer: http://ref.example.test/\r\nPragma: no-cache\r\n"
                                       "X-One: 1\r\nX-Two: 2\r\n\r\n");
}

TEST(HttpClientWeb, HostNameIsLookedUp)
{
    WebServer server;
    HttpClient c;
    c.setURL("http://localhost:" + std::to_string(server.port()) + "/named");
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(server.request(1), "GET /named HTTP/1.0\r\nHost: localhost:" + std::to_string(server.port()) + "\r\n"
                                     + kUserAgent + "\r\n");
}

TEST(HttpClientWeb, PostPutAndHead)
{
    WebServer server;
    TempDir dir;
    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setURL(server.url("/form"));
    c.setContentType("application/x-www-form-urlencoded");
    c.setPostData("a=1&b=two");
    EXPECT_EQ(run(c, httpPost), "");
    EXPECT_EQ(server.request(1), "POST /form HTTP/1.0\r\n" + server.hostHeader() + kUserAgent
                                     + "Content-Type: application/x-www-form-urlencoded\r\n"
                                       "Content-Length: 9\r\n\r\na=1&b=two");

    // A file to post follows the data and counts in the length.
    dir.write("upload", "FILE-BYTES");
    c.setPostFile(dir.file("upload"));
    c.setContentType("");
    EXPECT_EQ(run(c, httpPut), "");
    EXPECT_EQ(server.request(2), "PUT /form HTTP/1.0\r\n" + server.hostHeader() + kUserAgent
                                     + "Content-Length: 19\r\n\r\na=1&b=twoFILE-BYTES");

    r.body.clear();
    EXPECT_EQ(run(c, httpHead), "");
    EXPECT_EQ(server.request(3), "HEAD /form HTTP/1.0\r\n" + server.hostHeader() + kUserAgent + "\r\n");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(r.body, "");
}

// Requests one after the other may leave a finished connection's socket to be
// closed while the next request waits for its answer: never more than one is
// left open, the answers are the same, and turning it off or ending closes it.
TEST(HttpClientWeb, AFinishedSocketIsClosedWhileTheNextRequestWaits)
{
    WebServer server;
    const auto before = openSocketCount();
    {
        HttpClient c;
        c.setURL(server.url("/a"));
        EXPECT_EQ(run(c, httpGet), "");
        EXPECT_EQ(openSocketCount(), before);  // off by default: closed at once

        c.setCloseWhileNextWaits(true);
        for (int i = 0; i < 3; ++i) {
            c.setURL(server.url("/b" + std::to_string(i)));
            EXPECT_EQ(run(c, httpGet), "");
            EXPECT_EQ(c.StatusLine(), "HTTP/1.0 200 OK");
            EXPECT_EQ(openSocketCount(), before + 1) << i;
        }
        EXPECT_EQ(server.request(4), "GET /b2 HTTP/1.0\r\n" + server.hostHeader() + kUserAgent + "\r\n");
        c.closeFinishedSocket();
        EXPECT_EQ(openSocketCount(), before);

        // A request that fails before it waits leaves the kept socket as it was.
        EXPECT_EQ(run(c, httpGet), "");
        c.setURL("http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/");
        EXPECT_NE(run(c, httpGet), "");
        EXPECT_EQ(openSocketCount(), before + 1);
        c.setCloseWhileNextWaits(false);
        EXPECT_EQ(openSocketCount(), before);

        c.setCloseWhileNextWaits(true);
        c.setURL(server.url("/c"));
        EXPECT_EQ(run(c, httpGet), "");
        EXPECT_EQ(openSocketCount(), before + 1);
    }
    EXPECT_EQ(openSocketCount(), before);  // the client's end closes it
}

TEST(HttpClientWeb, StatusOtherThanSuccessFailsAfterTheBody)
{
    WebServer server;
    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setURL(server.url("/status/302"));
    EXPECT_EQ(run(c, httpGet), "151: 302 Found");
    EXPECT_EQ(r.body, "body of 302");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.0 302 Found");

    c.setURL(server.url("/status/404"));
    EXPECT_EQ(run(c, httpGet), "151: 404 Not Found");
    EXPECT_EQ(c.lastErrorCode(), 151);

    c.setURL(server.url("/status/204"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(c.lastErrorCode(), 0);
}

TEST(HttpClientWeb, LargeBodyArrivesInPiecesAndGoesToLocalFile)
{
    WebServer server;
    TempDir dir;
    HttpClient c;
    Recorder r;
    r.attach(c);
    const std::size_t size = 24u << 20;
    c.setURL(server.url("/big/" + std::to_string(size)));
    c.setLocalFile(dir.file("download.bin"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_GT(r.totals.size(), 10u);
    EXPECT_TRUE(std::is_sorted(r.totals.begin(), r.totals.end()));
    EXPECT_EQ(r.totals.back(), static_cast<std::int64_t>(size));
    const std::string expected = pattern(size);
    EXPECT_TRUE(r.body == expected);
    EXPECT_TRUE(dir.read("download.bin") == expected);

    // An existing file is emptied first.
    dir.write("small.bin", std::string(100000, 'z'));
    c.setURL(server.url("/big/10"));
    c.setLocalFile(dir.file("small.bin"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(dir.read("small.bin"), pattern(10));

    c.setLocalFile(dir.file("no/such/dir/file.bin"));
    EXPECT_EQ(run(c, httpGet), "302: Can't open file for reading/writing.");

    // A full disk: reported through OnError, and the download is no success.
    r = Recorder();
    r.attach(c);
    c.setURL(server.url("/big/100000"));
    c.setLocalFile("/dev/full");
    EXPECT_EQ(run(c, httpGet), "302: Error writing to LocalFile");
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "error " + std::to_string(ENOSPC) + " Error writing to LocalFile"),
              r.events.end());
}

TEST(HttpClientWeb, AddressBytesCannotBreakTheRequestLine)
{
    WebServer server;
    HttpClient c;
    c.setURL(server.url("/a b\r\nX-Evil: 1"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(server.request(1).substr(0, server.request(1).find("\r\n")), "GET /a%20b%0D%0AX-Evil:%201 HTTP/1.0");
}

TEST(HttpClientProxy, TinyproxyCarriesTheRequest)
{
    WebServer server;
    TempDir dir;
    const int proxyPort = freeLoopbackPort();
    dir.write("tinyproxy.conf", "Port " + std::to_string(proxyPort)
                                    + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                                      "LogLevel Critical\nPidFile \"" + dir.file("tinyproxy.pid") + "\"\n");
    ChildProcess proxy({"tinyproxy", "-d", "-c", dir.file("tinyproxy.conf")});
    proxy.waitUntilAccepting(proxyPort);

    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setProxyServer("127.0.0.1");
    c.setProxyPort(static_cast<std::uint16_t>(proxyPort));
    c.setURL(server.url("/through/proxy"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(server.request(1).substr(0, server.request(1).find("\r\n")), "GET /through/proxy HTTP/1.0");
    EXPECT_NE(server.request(1).find(kUserAgent), std::string::npos);

    c.setURL(server.url("/status/404"));
    EXPECT_EQ(run(c, httpGet), "151: 404 Not Found");
}

TEST(HttpClientProxy, RequestLineCarriesTheAbsoluteAddress)
{
    TempDir dir;
    RawServer proxy("capture", dir.file("captured"));
    HttpClient c;
    c.setProxyServer("127.0.0.1");
    c.setProxyPort(static_cast<std::uint16_t>(proxy.port()));

    c.setURL("http://www.example.test:8080/add?u=1");
    EXPECT_EQ(run(c, httpGet), "");
    c.setURL("http://www.example.test/plain");
    EXPECT_EQ(run(c, httpGet), "");
    c.setURL("ftp://files.example.test/pub/file.txt");  // not checked when a proxy is used
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(dir.read("captured"),
              "GET http://www.example.test:8080/add?u=1 HTTP/1.0\r\nHost: www.example.test:8080\r\n" + kUserAgent
                  + "\r\nGET http://www.example.test/plain HTTP/1.0\r\nHost: www.example.test\r\n" + kUserAgent
                  + "\r\nGET ftp://files.example.test/pub/file.txt HTTP/1.0\r\nHost: files.example.test\r\n"
                  + kUserAgent + "\r\n");
}

TEST(HttpClientBrokenServer, ClosedBeforeOrDuringTheReply)
{
    HttpClient c;
    Recorder r;
    r.attach(c);
    {
        RawServer server("close");
        c.setURL(server.url("/"));
        EXPECT_EQ(run(c, httpGet), "154: Empty reply from server.");
        EXPECT_TRUE(r.headers.empty());
        EXPECT_EQ(r.events, (std::vector<std::string>{"connected 0 OK", "disconnected 0 OK"}));
    }
    {
        r = Recorder();
        r.attach(c);
        RawServer server("midheaders");
        c.setURL(server.url("/"));
        EXPECT_EQ(run(c, httpGet), "");
        EXPECT_EQ(c.StatusLine(), "HTTP/1.0 200 OK");
        EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "text/plain"},
                                                                                {"X-Parti", ""}}));
    }
    {
        r = Recorder();
        r.attach(c);
        RawServer server("reset");
        c.setURL(server.url("/"));
        EXPECT_EQ(run(c, httpGet), "10054: [10054] Connection reset by peer.");
        EXPECT_NE(std::find(r.events.begin(), r.events.end(), "error 10054 Winsock error in recv() "), r.events.end());
        EXPECT_EQ(r.events.back(), "disconnected 10054 Connection reset by peer");
    }
}

TEST(HttpClientBrokenServer, OddStatusAndHeaderLines)
{
    TempDir dir;
    HttpClient c;
    Recorder r;
    r.attach(c);
    {
        auto server = RawServer::replying(dir, "NOBLANKSTATUS\r\n\r\nbody");
        c.setURL(server->url("/"));
        EXPECT_EQ(run(c, httpGet), "155: Malformed status line: \"NOBLANKSTATUS\\r\\n\\r\\nbody\"");
        EXPECT_EQ(r.body, "body");
    }
    {
        r = Recorder();
        r.attach(c);
        auto server = RawServer::replying(dir, "HTTP/1.0 200 OK\r\nX-A: one\r\n  folded on\r\n\tTabbed\r\n"
                                               "NoColonHere\r\nX-B:tight\r\nX-C:  two\n\nbare LF");
        c.setURL(server->url("/"));
        EXPECT_EQ(run(c, httpGet), "");
        EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"X-A", "one"},
                                                                                {"", " folded on"},
                                                                                {"", "Tabbed"},
                                                                                {"NoColonHere", ""},
                                                                                {"X-B", "tight"},
                                                                                {"X-C", " two"}}));
        EXPECT_EQ(r.body, "bare LF");
    }
    {
        auto server = RawServer::replying(dir, "HTTP/1.0 404 " + std::string(5000, 'B') + "\r\n\r\n");
        c.setURL(server->url("/"));
        const std::string message = run(c, httpGet);
        EXPECT_EQ(c.StatusLine().size(), 1023u);
        EXPECT_EQ(message, "151: 404 " + std::string(1023 - 13, 'B'));
    }
    {
        for (const std::string status : {"302 Moved Temporarily", "302 Document Found"}) {
            auto server = RawServer::replying(dir, "HTTP/1.0 " + status + "\r\nLocation: /x\r\n\r\n<html>moved</html>");
            c.setURL(server->url("/"));
            EXPECT_EQ(run(c, httpPost), "151: " + status);
        }
    }
}

// However the reply is cut into pieces, the status line, every header line
// (whole in one piece or spanning several) and the body come out the same.
TEST(HttpClientBrokenServer, RepliesCutAnywhereReadTheSame)
{
    const std::string reply = "HTTP/1.0 200 OK\r\nX-A: one\r\n  folded on\r\nNoColonHere\r\nX-B:tight\n"
                              "Content-Length: 9\r\n\r\nbody\r\nmore";
    const auto feed = [&](std::size_t piece) {
        HttpClient c;
        Recorder r;
        r.attach(c);
        for (std::size_t i = 0; i < reply.size(); i += piece)
            c.feedResponseForTesting(std::string_view(reply).substr(i, piece), false);
        c.feedResponseForTesting({}, true);
        return std::make_tuple(c.StatusLine(), r.headers, r.body);
    };
    const auto whole = feed(reply.size());
    EXPECT_EQ(std::get<0>(whole), "HTTP/1.0 200 OK");
    EXPECT_EQ(std::get<1>(whole).size(), 5u);
    EXPECT_EQ(std::get<2>(whole), "body\r\nmore");
    for (std::size_t piece = 1; piece < reply.size(); ++piece)
        EXPECT_EQ(feed(piece), whole) << "pieces of " << piece;
}

TEST(HttpClientBrokenServer, AMegabyteOfHeaders)
{
    TempDir dir;
    std::string reply = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 16000; ++i)
        reply += "X-Filler-" + std::to_string(i) + ": " + std::string(48, 'a') + "\r\n";
    reply += "X-Giant: " + std::string(300000, 'g') + "\r\n\r\nend";
    auto server = RawServer::replying(dir, reply);
    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setURL(server->url("/"));
    EXPECT_EQ(run(c, httpGet), "");
    ASSERT_EQ(r.headers.size(), 16001u);
    EXPECT_EQ(r.headers[15999].first, "X-Filler-15999");
    EXPECT_EQ(r.headers.back().first, "X-Giant");
    EXPECT_EQ(r.headers.back().second.size(), 64u * 1024 - 9);  // a line is cut at 64 KiB
    EXPECT_EQ(r.body, "end");
}

TEST(HttpClientInterrupt, IdleFromATimerEndsTheWaitQuietly)
{
    RawServer server("silent");
    TimerPump pump;
    HttpClient c(pump);
    Recorder r;
    r.attach(c);
    c.setURL(server.url("/"));
    pump.arm(300, [&] { c.setAction(httpIdle); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connected 0 OK", "end", "disconnected 0 OK"}));
    EXPECT_GT(pump.pumps, 5);

    // The interrupt was for that action only: the next one runs normally.
    c.setAction(httpIdle);
    WebServer web;
    c.setURL(web.url("/after"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.0 200 OK");
}

TEST(HttpClientInterrupt, HandlersMayStopTheTransferButNotNestAnAction)
{
    WebServer server;
    HttpClient c;
    std::string nested;
    std::int64_t last = 0;
    c.OnTransfer = [&](std::int64_t total, std::string_view) {
        last = total;
        if (nested.empty())
            nested = run(c, httpGet);
        if (total >= (1 << 20))
            c.setAction(httpIdle);
    };
    c.setURL(server.url("/big/" + std::to_string(16 << 20)));
    // The status line had arrived, so the interrupted action is a failure.
    EXPECT_EQ(run(c, httpGet), "301: Interrupted.");
    EXPECT_EQ(nested, "104: Already connected. If you want to reconnect, close the current connection first.");
    EXPECT_LT(last, 16 << 20);
}

TEST(HttpClientInterrupt, WritingToAClosedPeerDoesNotKillTheProcess)
{
    RawServer server("drop");
    HttpClient c;
    c.setURL(server.url("/upload"));
    c.setPostData(std::string(32u << 20, 'p'));
    const std::string message = run(c, httpPost);
    EXPECT_EQ(message, "10054: [10054] Connection reset by peer.");
}

TEST(HttpClientBrokenServer, OnlyAnHttpStatusLineWithA2CodeIsASuccess)
{
    TempDir dir;
    HttpClient c;
    const std::pair<std::string, std::string> cases[] = {
        {"\r\n<html>Service Unavailable</html>", "155: Malformed status line: \"\\r\\n<html>Service Unavailable</html>\""},
        {"\n", "155: Malformed status line: \"\\n\""},
        {"SSH-2.0-OpenSSH_9.2p1\r\n", "155: Malformed status line: \"SSH-2.0-OpenSSH_9.2p1\\r\\n\""},
        {"HTTP/1.0 2000 OK\r\n\r\n", "155: Malformed status line: \"HTTP/1.0 2000 OK\\r\\n\\r\\n\""},
        {"HTTP/2 200\r\n\r\n", "155: Malformed status line: \"HTTP/2 200\\r\\n\\r\\n\""},
        {"200 OK\tHTTP/1.0\x1b[2J\r\n\r\n" + std::string(100, 'x'),
         "155: Malformed status line: \"200 OK\\tHTTP/1.0\\x1B[2J\\r\\n\\r\\nxxxxxxxxxxxxxxxxx...\""},
        {"HTTP/1.1 204\r\n\r\n", ""},
        {"HTTP/1.0 200 OK\r\n\r\nfine", ""},
        {"HTTP/1.0 500 Internal Server Error\r\n\r\n", "151: 500 Internal Server Error"},
    };
    for (const auto& [reply, expected] : cases) {
        auto server = RawServer::replying(dir, reply);
        c.setURL(server->url("/"));
        EXPECT_EQ(run(c, httpGet), expected) << reply;
    }
}

// ---- HTTPS ----------------------------------------------------------------

namespace {

// The plain test web server, over TLS with one of the test certificates.
class SecureWebServer {
public:
    explicit SecureWebServer(const std::string& cert = "good.pem") : server_(cert, "http", {log_.path()}) {}
    std::string url(const std::string& path, const std::string& host = "localhost") const
    {
        return server_.url(host, path);
    }
    int port() const { return server_.port(); }
    std::string request(int n) const { return log_.read("request-" + std::to_string(n)); }

private:
    TempDir log_;
    TlsServer server_;
};

std::unique_ptr<TlsServer> secureReplying(const TempDir& dir, const std::string& reply, bool closeNotify = false)
{
    dir.write("reply", reply);
    return std::make_unique<TlsServer>("good.pem", closeNotify ? "reply-notify" : "reply",
                                       std::vector<std::string>{dir.file("reply")});
}

}  // namespace

TEST(HttpsClient, GetAndPostAreTheSameBytesAsInPlainText)
{
    SecureWebServer server;
    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setURL(server.url("/status/200?q=a%20b"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(r.body, "body of 200");
    const std::string hostPort = "Host: localhost:" + std::to_string(server.port()) + "\r\n";
    EXPECT_EQ(server.request(1), "GET /status/200?q=a%20b HTTP/1.0\r\n" + hostPort + kUserAgent + "\r\n");
    EXPECT_EQ(r.events.front(), "connected 0 OK");
    EXPECT_EQ(r.events.back(), "disconnected 0 OK");

    c.setContentType("application/x-www-form-urlencoded");
    c.setPostData("url=http%3A%2F%2Fa.example%2F&t=\xC3\xA9");
    c.setURL(server.url("/status/404", "127.0.0.1"));
    EXPECT_EQ(run(c, httpPost), "151: 404 Not Found");
    EXPECT_EQ(server.request(2), "POST /status/404 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port())
                                     + "\r\n" + kUserAgent
                                     + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 34\r\n\r\n"
                                     + c.PostData());

    // Large answers come through whole, however the records fall.
    c.setURL(server.url("/big/300000"));
    r.body.clear();
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(r.body, pattern(300000));

    c.setURL("https://www.example.test/add");
    EXPECT_EQ(c.port(), 443);
    c.setURL("HTTPS://www.example.test:8443/add");
    EXPECT_EQ(c.port(), 8443);
    c.setURL("ftp://www.example.test/add");
    EXPECT_EQ(run(c, httpGet), "153: Specified URLScheme is invalid.");
}

TEST(HttpsClient, CertificateAndHandshakeFailuresHaveTheirOwnCodes)
{
    SecureWebServer untrusted("untrusted.pem"), expired("expired.pem"), wrongName("wrongname.pem");
    TlsServer reset("good.pem", "reset");
    HttpClient c;
    c.setURL(untrusted.url("/"));
    EXPECT_EQ(run(c, httpGet), "160: Certificate not trusted: unable to get local issuer certificate");
    c.setURL(expired.url("/"));
    EXPECT_EQ(run(c, httpGet), "160: Certificate not trusted: certificate has expired");
    c.setURL(wrongName.url("/"));
    EXPECT_EQ(run(c, httpGet), "161: Host name mismatch: the certificate is not valid for localhost");
    c.setURL(reset.url("localhost"));
    EXPECT_EQ(run(c, httpPost).substr(0, 26), "162: TLS handshake failed:");
    EXPECT_EQ(untrusted.request(1) + expired.request(1) + wrongName.request(1), "");
}

TEST(HttpsClient, ASilentHandshakeEndsWithTheTimerAndCostsNoCpu)
{
    TlsServer silent("good.pem", "silent");
    TimerPump pump;
    HttpClient c(pump);
    c.setURL(silent.url("localhost"));
    pump.arm(700, [&] { c.setAction(httpIdle); });
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(c, httpGet), "");  // no status line: the caller's own flag tells a time-out
    const auto wallUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_FALSE(c.busy());
    const long cpuUs = (after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec
                        - before.ru_stime.tv_sec) * 1000000L
                       + after.ru_utime.tv_usec - before.ru_utime.tv_usec + after.ru_stime.tv_usec
                       - before.ru_stime.tv_usec;
    EXPECT_LT(cpuUs, wallUs / 4);
}

TEST(HttpsClient, TheEndOfABodyAndABodyCutShort)
{
    TempDir dir;
    HttpClient c;
    Recorder r;
    r.attach(c);
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nno length, bare close", ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nexact", ""},
        {"HTTP/1.0 200 OK\r\ncontent-length:  100 \r\n\r\nonly this", "156: Body cut short: 9 of 100 bytes received."},
        {"HTTP/1.0 304 Not Modified\r\nContent-Length: 100\r\n\r\n", "151: 304 Not Modified"},
    };
    for (const bool notify : {false, true}) {
        for (const auto& [reply, expected] : cases) {
            auto server = secureReplying(dir, reply, notify);
            c.setURL(server->url("localhost"));
            r.body.clear();
            EXPECT_EQ(run(c, httpGet), expected) << reply;
            EXPECT_EQ(r.body, reply.substr(reply.find("\r\n\r\n") + 4));
        }
    }
}

namespace {

// tinyproxy allowing CONNECT to `allowedPort` only.
class TunnelProxy {
public:
    explicit TunnelProxy(int allowedPort) : port_(freeLoopbackPort())
    {
        dir_.write("tinyproxy.conf", "Port " + std::to_string(port_)
                                         + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                                           "LogLevel Critical\nConnectPort " + std::to_string(allowedPort)
                                         + "\nPidFile \"" + dir_.file("tinyproxy.pid") + "\"\n");
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"tinyproxy", "-d", "-c", dir_.file("tinyproxy.conf")});
        process_->waitUntilAccepting(port_);
    }
    std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

private:
    TempDir dir_;
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace

TEST(HttpsClientProxy, ATunnelCarriesTheRequestAndARefusedOneFailsClearly)
{
    SecureWebServer server, other;
    TunnelProxy proxy(server.port());
    HttpClient c;
    Recorder r;
    r.attach(c);
    c.setProxyServer("127.0.0.1");
    c.setProxyPort(proxy.port());
    c.setURL(server.url("/through/tunnel"));
    EXPECT_EQ(run(c, httpGet), "");
    EXPECT_EQ(r.body, "hello");
    // Inside the tunnel the request names the path, as to the server itself.
    EXPECT_EQ(server.request(1).substr(0, server.request(1).find("\r\n")), "GET /through/tunnel HTTP/1.0");

    c.setURL(other.url("/refused"));
    const std::string refused = run(c, httpGet);
    EXPECT_EQ(refused.substr(0, 44), "157: Proxy refused the tunnel: HTTP/1.0 403 ") << refused;
    EXPECT_EQ(other.request(1), "");
}
