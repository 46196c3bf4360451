#include "broker/HostState.h"

#include <signal.h>

#include <utility>

namespace quillmark {

namespace {

bool signalProbe(pid_t pid) {
  return pid > 0 && ::kill(pid, 0) == 0;
}

}  // namespace

HostState::HostState(ProcessProbe processExists)
    : m_processExists(processExists ? std::move(processExists) : ProcessProbe(signalProbe)) {}

std::optional<std::string> HostState::registerHost(const Uuid& id, pid_t pid,
                                                   std::string endpoint) {
  std::lock_guard lock(m_lock);
  if (m_host && m_host->id != id && m_processExists(m_host->pid)) {
    return std::string(alreadyConnectedText);
  }
  m_host = RegisteredHost{id, pid, std::move(endpoint)};
  return std::nullopt;
}

void HostState::remove(const Uuid& id) {
  std::lock_guard lock(m_lock);
  if (m_host && m_host->id == id) m_host.reset();
}

std::optional<std::string> HostState::endpoint() const {
  std::lock_guard lock(m_lock);
  if (!m_host) return std::nullopt;
  return m_host->endpoint;
}

std::optional<RegisteredHost> HostState::host() const {
  std::lock_guard lock(m_lock);
  return m_host;
}

}  // namespace quillmark
