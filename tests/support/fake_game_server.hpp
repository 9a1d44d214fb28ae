#pragma once
// A fake game server for the status ping tests: a small TCP server on the loopback address (IPv4
// and, where the system has it, IPv6) that reads the handshake and the status request and then
// answers as its script says.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::test {

class FakeGameServer {
 public:
  // What the server does once the status request has arrived.
  struct Script {
    std::string reply;                      // bytes to send
    std::chrono::milliseconds byte_gap{0};  // when set: one byte, then this pause, and so on
    bool hold = false;                      // send nothing until release() (or the client leaves)
    bool close_after = true;                // close once the reply is sent (else wait for the client)
  };

  // The handshake as read.
  struct Handshake {
    std::uint32_t protocol = 0;
    std::string host;
    std::uint16_t port = 0;
    std::uint32_t next_state = 0;
    bool status_request = false;  // the frame 01 00 followed
  };

  // On a free port, or on `port` (0: free). Check ok(): a fixed port may be taken.
  explicit FakeGameServer(Script script, std::uint16_t port = 0);
  ~FakeGameServer();
  FakeGameServer(const FakeGameServer&) = delete;
  FakeGameServer& operator=(const FakeGameServer&) = delete;

  [[nodiscard]] bool ok() const { return listen_fd_ >= 0; }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "127.0.0.1:PORT".
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  void set_script(Script script);
  // Lets every held connection send its reply.
  void release();

  [[nodiscard]] std::vector<Handshake> handshakes() const;
  // Connections accepted so far, and those open now.
  [[nodiscard]] int accepted() const { return accepted_; }
  [[nodiscard]] int open_now() const { return open_; }

  // A status reply: VarInt(packet length), packet id 0, VarInt(text length), the text.
  [[nodiscard]] static std::string status_reply(std::string_view json);
  [[nodiscard]] static std::string varint(std::uint32_t value);

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> open_{0};
  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  Script script_;
  std::vector<Handshake> handshakes_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace qm::test
