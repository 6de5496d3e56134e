// Loading the embedded engine at start never asks a server on this computer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "FbDatabase.h"
#include "FbInternal.h"

namespace {

// A listener standing in for a Firebird server: counts the connections it is
// offered and closes each at once.
class FakeServer {
public:
  FakeServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(m_fd, 8) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
      while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          const int c = ::accept(m_fd, nullptr, nullptr);
          if (c >= 0) {
            ++m_connections;
            ::close(c);
          }
        }
      }
    });
  }
  ~FakeServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
  }
  int port() const { return m_port; }
  int connections() const { return m_connections; }

private:
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

}  // namespace

TEST(EmbeddedEngine, LoadingItNeverAsksAServerOnThisComputer) {
  FakeServer server;
  ASSERT_GT(server.port(), 0);
  const QByteArray port = "\nRemoteServicePort = " + QByteArray::number(server.port());

  // What the client does by itself: a local file the embedded engine cannot
  // open is tried through a server on this computer.
  db::attachNowhere(port);
  EXPECT_GT(server.connections(), 0);

  const int before = server.connections();
  db::attachNowhere("Providers = Engine12" + port);  // what loadEmbeddedEngine() asks
  EXPECT_EQ(server.connections(), before);
}
