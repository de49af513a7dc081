// What the listener does on the socket: timeouts, bodiless requests, keep-alive, a stop that lets
// the requests in flight finish.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RawConnection.h"
#include "ServerHarness.h"

namespace server::testing {
namespace {

// Drives the listener over bare sockets with requests that are partial, slow, pipelined or
// refused, and checks both the bytes that come back and when the connection closes. Each test
// starts a Harness with short limits from quick(), opens a RawConnection to its port and reads
// against a deadline. The bytes received pile up in the connection, so a later check sees the
// whole exchange and not just the last read.
const std::string kSignInBody = "{\"deviceId\": \"raw-connection-device-1\", \"name\": \"Raw\"}";

std::string signInHead(size_t length) {
  return "POST /v1/sessions/device HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

// The request limit is longer than the read limit, so a client can satisfy every single read and
// still run out of time as a whole.
ListenerConfig quick() {
  ListenerConfig c;
  c.threads = 4;
  c.readTimeoutMs = 400;
  c.writeTimeoutMs = 400;
  c.requestTimeoutMs = 600;
  c.keepAliveMs = 300;
  return c;
}

TEST(HttpListener, AClientTricklingBytesIsCutOffAtTheRequestTimeout) {
  Harness h(Backend::Sqlite, {}, quick());
  ASSERT_EQ(h.error(), "");
  RawConnection c(h.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send(signInHead(kSignInBody.size())));
  // Each byte comes well within the read timeout; the whole request never does.
  bool cut = false;
  // The body is 54 bytes, so at up to 150 ms each the loop could last about 8 seconds, far beyond
  // the 600 ms request limit. closedWithin does the waiting between bytes and ends it early once
  // the peer closes.
  for (size_t i = 0; i < kSignInBody.size() && !cut; ++i) {
    c.send(kSignInBody.substr(i, 1));
    cut = c.closedWithin(150);
  }
  EXPECT_TRUE(cut) << "still open after " << kSignInBody.size() * 150 << " ms; got: " << c.received();
  EXPECT_EQ(c.received().find("200 OK"), std::string::npos);
}

TEST(HttpListener, APostWithoutContentLengthIsAnsweredAtOnce) {
  ListenerConfig slow = quick();
  slow.readTimeoutMs = 5000;  // waiting for a body that is not coming would take this long
  slow.requestTimeoutMs = 5000;
  Harness h(Backend::Sqlite, {}, slow);
  ASSERT_EQ(h.error(), "");
  RawConnection c(h.port());
  ASSERT_TRUE(c.send("POST /v1/sessions/device HTTP/1.1\r\nHost: test\r\n\r\n"));
  // The 2000 ms allowed here is below the 5000 ms limits set above, so an answer that came only
  // after a timeout would be missed.
  const std::string got = c.readUntil("deviceId is required", 1, 2000);
  EXPECT_NE(got.find("HTTP/1.1 400"), std::string::npos) << got;
  EXPECT_NE(got.find("deviceId is required"), std::string::npos) << got;
}

TEST(HttpListener, OneConnectionServesPipelinedRequestsThenIdlesOut) {
  Harness h(Backend::Sqlite, {}, quick());
  ASSERT_EQ(h.error(), "");
  RawConnection c(h.port());
  const std::string get = "GET /healthz HTTP/1.1\r\nHost: test\r\n\r\n";
  ASSERT_TRUE(c.send(get + get + get));
  const std::string got = c.readUntil("{\"status\":\"ok\"}", 3, 2000);
  size_t n = 0;
  for (size_t at = got.find("{\"status\":\"ok\"}"); at != std::string::npos; at = got.find("{\"status\":\"ok\"}", at + 1))
    ++n;
  EXPECT_EQ(n, 3u) << got;
  EXPECT_TRUE(c.closedWithin(2000)) << "an idle connection is closed after the keep-alive time";
}

TEST(HttpListener, StopFinishesTheRequestInFlightThenServesNoMore) {
  Harness h(Backend::Sqlite, {}, quick());
  ASSERT_EQ(h.error(), "");
  RawConnection inFlight(h.port());
  ASSERT_TRUE(inFlight.send(signInHead(kSignInBody.size()) + kSignInBody.substr(0, 10)));
  // Time for the listener to accept it; a connection still in the backlog is not in flight.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::thread stopper([&] { EXPECT_TRUE(h.stopAndWait()); });
  // Lets the stop begin while 44 body bytes are still to come. Together with the 200 ms above the
  // pause is about 350 ms, which must stay under the 400 ms read timeout or the request would be
  // cut off for another reason.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(inFlight.send(kSignInBody.substr(10)));
  const std::string got = inFlight.readUntil("\"token\"", 1, 2000);
  stopper.join();
  EXPECT_NE(got.find("HTTP/1.1 200"), std::string::npos) << got;
  EXPECT_NE(got.find("Connection: close"), std::string::npos) << got;
  EXPECT_TRUE(inFlight.closedWithin(1000));

  RawConnection late(h.port());
  // Any of three outcomes will do: the connection is refused, the send fails, or no 200 arrives
  // within 500 ms.
  EXPECT_FALSE(late.connected() && late.send("GET /healthz HTTP/1.1\r\nHost: test\r\n\r\n") &&
               late.readUntil("HTTP/1.1 200", 1, 500).find("200") != std::string::npos)
      << "nothing is served after the stop";
}

TEST(HttpListener, HttplibsOwnRefusalsAreJsonAndEndTheConnection) {
  Harness h(Backend::Sqlite, {}, quick());
  ASSERT_EQ(h.error(), "");
  struct Case {
    const char* what;
    std::string bytes;
    const char* status;
  };
  // Both cases carry a valid GET after the refused request, so a listener that kept reading would
  // send a second answer.
  const Case cases[] = {
      {"unknown method", "BREW /coffee HTTP/1.1\r\nHost: test\r\n\r\nGET /healthz HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      // The unread body must not be taken for the next request.
      {"body over the limit", signInHead(5000) + "GET /healthz HTTP/1.1\r\nHost: test\r\n\r\n", "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    RawConnection conn(h.port());
    ASSERT_TRUE(conn.send(c.bytes)) << c.what;
    EXPECT_TRUE(conn.closedWithin(2000)) << c.what;
    const std::string& got = conn.received();
    EXPECT_EQ(got.rfind("HTTP/1.1", 0), 0u) << c.what << ": " << got;
    EXPECT_NE(got.find(c.status), std::string::npos) << c.what << ": " << got;
    EXPECT_NE(got.find("{\"error\":"), std::string::npos) << c.what << ": " << got;
    // Searching from position 1 skips the status line at the start, so a match would be a second
    // response.
    EXPECT_EQ(got.find("HTTP/1.1", 1), std::string::npos) << c.what << ": one answer only: " << got;
  }
}

}  // namespace
}  // namespace server::testing
