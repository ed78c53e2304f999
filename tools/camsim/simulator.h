// The simulated cameras at work: one UDP socket answers discovery and IP-change
// requests for all of them, one HTTP server serves each camera's device
// information, picture and page, told apart by the address a client reached.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backend/errors/errors.h"
#include "config.h"

namespace velvo::camsim {

class Simulator {
 public:
  struct Hooks {
    // One line per request; called from the simulator's threads.
    std::function<void(const std::string& line)> log;
    // A camera took on a new address. Called on the UDP thread, after the
    // camera's answer went out, so its later answers may use the new address.
    std::function<void(const std::string& from, const std::string& to)> addressChanged;
  };

  explicit Simulator(Config config, Hooks hooks = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds both sockets and starts answering; a simulator starts once. Fails
  // when a socket cannot be bound; nothing keeps running then.
  Error Start();
  // Stops answering; pending delayed answers are dropped. Safe to call twice.
  void Stop();

  // The bound ports, valid after Start (the configured ones may be 0).
  uint16_t udpPort() const;
  uint16_t httpPort() const;  // 0 without HTTP
  size_t cameraCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velvo::camsim
