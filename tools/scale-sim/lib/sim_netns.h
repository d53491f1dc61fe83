#pragma once
// A private network for tests that must use the library's real bind (all
// addresses of port 5001): the calling thread moves into a new network
// namespace of its own, joined by a veth pair to a second, named namespace
// where the simulated scale lives as a separate host. Linux only, as root.
#include <functional>
#include <string>

namespace scalesim {

class PrivateNetwork {
 public:
  PrivateNetwork() = default;
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  // False with a reason when it cannot be set up (not root, no iproute2).
  bool Create(std::string& why);
  std::string host_address() const { return "10.213.0.1"; }
  std::string scale_address() const { return "10.213.0.2"; }
  // Runs fn in a thread inside the scale's namespace; sockets it creates
  // stay there.
  void RunInScaleNamespace(const std::function<void()>& fn);

 private:
  std::string name_;
};

}  // namespace scalesim
