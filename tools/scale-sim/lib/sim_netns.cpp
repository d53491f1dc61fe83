/*
 * Builds two joined network namespaces with ip commands run through the shell, and runs code
 * inside the named one. Create moves only the calling thread, so sockets for the host side must be
 * opened from that thread or from threads it starts later. Outside Linux, Create fails and the
 * callback runs in the caller's thread.
 */
#include "sim_netns.h"

#include <cstdlib>
#include <thread>

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace scalesim {

#if defined(__linux__)
namespace {
bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

bool PrivateNetwork::Create(std::string& why) {
  if (geteuid() != 0) {
    why = "needs root";
    return false;
  }
  if (!Run("command -v ip")) {
    why = "needs iproute2";
    return false;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    why = "unshare(CLONE_NEWNET) failed";
    return false;
  }
  // The process id keeps parallel runs apart. The name is set before any command runs, so the
  // destructor also removes a half-built setup.
  name_ = "tovem-scale-" + std::to_string(getpid());
  std::string ns = " netns exec " + name_ + " ip ";
  // The chain stops at the first failure, and the named namespace must exist before the veth peer
  // can be placed in it.
  bool ok = Run("ip link set lo up") && Run("ip netns add " + name_) &&
            Run("ip link add tvs0 type veth peer name tvs1 netns " + name_) &&
            Run("ip addr add " + host_address() + "/24 dev tvs0") && Run("ip link set tvs0 up") &&
            Run("ip" + ns + "addr add " + scale_address() + "/24 dev tvs1") && Run("ip" + ns + "link set tvs1 up") &&
            Run("ip" + ns + "link set lo up");
  if (!ok) why = "could not build the veth pair";
  return ok;
}

void PrivateNetwork::RunInScaleNamespace(const std::function<void()>& fn) {
  // setns moves only this worker thread, so the caller stays in its own namespace.
  std::thread t([&] {
    int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      setns(fd, CLONE_NEWNET);
      ::close(fd);
    }
    fn();
  });
  t.join();
}

PrivateNetwork::~PrivateNetwork() {
  if (!name_.empty()) Run("ip netns del " + name_);
}
#else
bool PrivateNetwork::Create(std::string& why) {
  why = "needs Linux network namespaces";
  return false;
}
void PrivateNetwork::RunInScaleNamespace(const std::function<void()>& fn) { fn(); }
PrivateNetwork::~PrivateNetwork() = default;
#endif

}  // namespace scalesim
