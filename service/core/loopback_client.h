// A blocking TCP connection to the service on 127.0.0.1 from a chosen loopback source address,
// for the clients that speak to it byte by byte: the load program's abusive clients and the
// transport tests. Header only, so the service itself carries none of it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace pennox::service {

// The connected socket, or -1 when the source address or the connection is refused. With
// `give_up`, a connection not made within that time is given up (-1) rather than waited for.
inline int connect_loopback(int port, const char* from = "127.0.0.1", int give_up_ms = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (give_up_ms > 0 ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &a.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // The port is chosen at connect, for this destination: a port bound alone is one no other
  // connection may take, and floods of short connections would run out of them.
  int one = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    int error = 0;
    socklen_t size = sizeof error;
    pollfd p{fd, POLLOUT, 0};
    if (give_up_ms <= 0 || errno != EINPROGRESS || ::poll(&p, 1, give_up_ms) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  if (give_up_ms > 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace pennox::service
