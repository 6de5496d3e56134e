// Reachability of the cloud host: one ICMP echo.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <atomic>
#include <cstring>

#include "WebClientUtils.h"

namespace {

bool resolve(const QString& host, in_addr& out) {
  // A blank name is refused here, before getaddrinfo is called with it.
  if (host.trimmed().isEmpty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.trimmed().toUtf8().constData(), nullptr, &hints, &res) != 0 || !res) return false;
  // The address is copied out because res and what it points to are gone after freeaddrinfo.
  out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  ::freeaddrinfo(res);
  return true;
}

// Ones' complement sum of big-endian 16-bit words, returned in network order. The header 08 00 00
// 00 12 34 00 01 adds up to 0x1A35, whose complement is 0xE5CA.
quint16 checksum(const void* data, size_t len) {
  const auto* p = static_cast<const quint8*>(data);
  quint32 sum = 0;
  for (size_t i = 0; i + 1 < len; i += 2) sum += quint32(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (len & 1) sum += quint32(p[len - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return htons(quint16(~sum));
}

}  // namespace

QString HostToIPv4(const QString& host) {
  in_addr a{};
  if (!resolve(host, a)) return QStringLiteral("0.0.0.0");
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return QString::fromLatin1(buf);
}

bool PingHost(const QString& host, int timeoutMs) {
  in_addr target{};
  if (!resolve(host, target)) return false;
  // A datagram socket needs no privilege where net.ipv4.ping_group_range allows
  // it; the kernel then keeps the identifier and filters the replies.
  bool raw = false;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  if (fd < 0) return false;
  const quint16 ident = quint16(::getpid() & 0xffff);
  // Shared by all calls in the process, so pings running at the same time carry different numbers
  // and do not accept each other's replies.
  static std::atomic<quint16> sequence{0};
  const quint16 seq = ++sequence;
  icmphdr req{};
  req.type = ICMP_ECHO;
  req.un.echo.id = htons(ident);
  req.un.echo.sequence = htons(seq);
  // Must come after every other field is set and while the checksum field is still zero, as it is
  // summed too.
  req.checksum = checksum(&req, sizeof req);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = target;
  bool answered = false;
  if (::sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == ssize_t(sizeof req)) {
    QElapsedTimer clock;
    clock.start();
    // Messages that do not match are dropped and reading goes on. The clock is started once, so
    // they do not restart the timeout.
    while (!answered && clock.elapsed() < timeoutMs) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, int(timeoutMs - clock.elapsed())) <= 0) break;
      unsigned char buf[256];
      sockaddr_in from{};
      socklen_t flen = sizeof from;
      const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
      if (n <= 0) break;
      const unsigned char* icmp = buf;
      ssize_t len = n;
      if (raw) {  // a raw socket sees the IP header and every ICMP message
        // The low four bits give the header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes.
        const int ihl = (buf[0] & 0x0f) * 4;
        if (n < ihl + ssize_t(sizeof(icmphdr))) continue;
        icmp = buf + ihl;
        len = n - ihl;
        if (from.sin_addr.s_addr != target.s_addr) continue;
      }
      if (len < ssize_t(sizeof(icmphdr))) continue;
      icmphdr rep;
      // Copied rather than cast, since the bytes in buf need not be aligned for icmphdr.
      memcpy(&rep, icmp, sizeof rep);
      // On a raw socket a ping to the loopback also sees its own request; the type test drops it.
      if (rep.type != ICMP_ECHOREPLY || ntohs(rep.un.echo.sequence) != seq) continue;
      if (raw && ntohs(rep.un.echo.id) != ident) continue;
      answered = true;
    }
  }
  ::close(fd);
  return answered;
}
