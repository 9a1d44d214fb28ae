// The test host's serving loop: after the accept loop gave up on an accept() error (provoked by
// shutting the listening socket from outside, which makes accept() fail with EINVAL), the server
// listens again on the same port and answers, and stop() still ends it.
#include <httplib.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../support/exclusive_port.hpp"
#include "../support/joined_thread.hpp"
#include "serving.hpp"

namespace qm {
namespace {

template <typename Pred>
bool eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

TEST(TestHostServing, ListensAgainAfterTheAcceptLoopGaveUp) {
  httplib::Server server;
  std::atomic<int> listener{-1};
  std::atomic<int> made{0};
  server.set_socket_options([&](socket_t sock) {
    qm::test::exclusive_port_options(sock);
    listener = sock;
    ++made;
  });
  server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  bool served = false;
  // (stop() ends only a loop that has started)
  const auto stop_serving = [&] {
    (void)eventually([&] { return server.is_running(); });
    server.stop();
  };
  qm::test::JoinedThread serving([&] { served = testhost::serve_until_stopped(server, "127.0.0.1", port, 4); },
                                 stop_serving);

  httplib::Client client("127.0.0.1", port);
  ASSERT_TRUE(eventually([&] { return server.is_running(); }));
  auto res = client.Get("/ping");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "pong");

  // accept() fails with an error the library does not retry; its loop closes the socket and ends.
  ASSERT_EQ(::shutdown(listener.load(), SHUT_RDWR), 0);
  ASSERT_TRUE(eventually([&] { return made.load() == 2 && server.is_running(); })) << "listening again";
  client.set_keep_alive(false);
  res = client.Get("/ping");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->body, "pong");

  server.stop();
  serving.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(made.load(), 2);
}

}  // namespace

// A port a test server listens on is its own: a second server cannot bind it and take a share of
// its connections, as it could with the library's default options.
TEST(TestHostServing, AListeningPortIsNotShared) {
  httplib::Server first;
  qm::test::use_exclusive_port(first);
  const int port = first.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { first.listen_after_bind(); });
  httplib::Server second;
  qm::test::use_exclusive_port(second);
  EXPECT_FALSE(second.bind_to_port("127.0.0.1", port));
  // (stop() ends only a loop that has started)
  while (!first.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  first.stop();
  serving.join();
}

}  // namespace qm
