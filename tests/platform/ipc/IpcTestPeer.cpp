// The peer end for tests, driven one command a line on standard input; each
// command answers with one line on standard output:
//   connect <name> <socket> <protocol> <version>  -> ready <name> | invalidated <name> <reason>
//                                                    | unreachable <name> <errno>
//   request <name> <method> <payload>             -> reply <name> <payload>
//                                                    | noreply <name> <kind> <reason>
//   oneway <name> <method> <payload>              -> sent <name> | unsent <name>
//   wait <name>                                   -> invalidated <name> <reason>
//   close <name>                                  -> closed <name>
// The payload is the rest of the line. Requests wait up to 20 s.

#include "platform/ipc/IpcConnection.h"

#include <chrono>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace quillmark;

namespace {

struct Peer {
  std::shared_ptr<IpcConnection> connection;
};

std::string restOfLine(std::istringstream& words) {
  std::string rest;
  std::getline(words, rest);
  if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  return rest;
}

std::string reasonText(const std::shared_ptr<IpcConnection>& connection) {
  auto reason = connection->invalidationReason();
  return reason ? ipcInvalidationReasonName(*reason) : "none";
}

}  // namespace

int main() {
  std::map<std::string, Peer> peers;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command, name;
    words >> command >> name;
    if (command == "connect") {
      std::string socket, protocol;
      std::int64_t version = 0;
      words >> socket >> protocol >> version;
      auto connected = IpcConnection::connect(socket, IpcProtocol{protocol, version});
      if (!connected) {
        std::cout << "unreachable " << name << " " << connected.error().errorNumber << std::endl;
        continue;
      }
      auto connection = *connected;
      auto settled = std::make_shared<std::promise<bool>>();
      auto once = std::make_shared<std::once_flag>();
      auto settle = [settled, once](bool ready) {
        std::call_once(*once, [&] { settled->set_value(ready); });
      };
      connection->start({.onMessage = {},
                         .onReady = [settle] { settle(true); },
                         .onInvalidated = [settle](IpcInvalidationReason) { settle(false); }});
      auto future = settled->get_future();
      bool ready =
          future.wait_for(std::chrono::seconds(20)) == std::future_status::ready && future.get();
      peers[name] = Peer{connection};
      if (ready) {
        std::cout << "ready " << name << std::endl;
      } else {
        connection->waitUntilInvalidated(std::chrono::seconds(20));
        std::cout << "invalidated " << name << " " << reasonText(connection) << std::endl;
      }
    } else if (command == "request" || command == "oneway") {
      std::string method;
      words >> method;
      const std::string payload = restOfLine(words);
      auto found = peers.find(name);
      if (found == peers.end()) {
        std::cout << "unknown " << name << std::endl;
        continue;
      }
      auto& connection = found->second.connection;
      if (command == "oneway") {
        std::cout << (connection->sendOneWay(method, payload) ? "sent " : "unsent ") << name
                  << std::endl;
        continue;
      }
      auto reply = connection->sendRequestAndWait(method, payload, std::chrono::seconds(20));
      if (reply) {
        std::cout << "reply " << name << " " << *reply << std::endl;
      } else {
        const auto& failure = reply.error();
        std::cout << "noreply " << name << " " << static_cast<int>(failure.kind) << " "
                  << (failure.reason ? ipcInvalidationReasonName(*failure.reason) : "none")
                  << std::endl;
      }
    } else if (command == "wait" || command == "close") {
      auto found = peers.find(name);
      if (found == peers.end()) {
        std::cout << "unknown " << name << std::endl;
        continue;
      }
      auto& connection = found->second.connection;
      if (command == "close") {
        connection->invalidate();
        connection->waitUntilInvalidated(std::chrono::seconds(20));
        std::cout << "closed " << name << std::endl;
      } else {
        connection->waitUntilInvalidated(std::chrono::seconds(20));
        std::cout << "invalidated " << name << " " << reasonText(connection) << std::endl;
      }
    } else {
      std::cout << "unknown-command " << command << std::endl;
    }
  }
  for (auto& [name, peer] : peers) peer.connection->invalidate();
  return 0;
}
