#pragma once

namespace quillmark {

struct RegisteredHost;
class HostState;
class Registration;
class Lookup;
enum class BrokerService : int;
class BrokerListener;
struct ActivationSocket;
class QuillmarkAutomationBroker;

}  // namespace quillmark
