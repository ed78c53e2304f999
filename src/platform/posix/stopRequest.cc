#include "platform/stopRequest.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace velvo::platform {

void OnStopRequest(std::function<void()> stop) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Detached: it lives as long as the process. The first signal is the
  // request; later ones stay pending, blocked.
  std::thread([signals, stop = std::move(stop)] {
    int sig = 0;
    if (sigwait(&signals, &sig) == 0) stop();
  }).detach();
}

}  // namespace velvo::platform
