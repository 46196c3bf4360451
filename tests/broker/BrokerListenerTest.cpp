#include "broker/BrokerListener.h"

#include "broker/HostState.h"
#include "platform/ipc/IpcConnection.h"
#include "shared/automation/AutomationInstallation.h"
#include "shared/automation/AutomationProtocols.h"
#include "tests/broker/BrokerTestInstallation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::BrokerTestInstallation;

// In this process every peer is the test program itself, which is neither the
// application nor the MCP helper: both services refuse it, as they refuse
// everything while the broker's own installation cannot be located, or once
// an upgrade has replaced the broker's own file.
TEST(BrokerListener, RefusesPeersThatAreNotTheExpectedProgram) {
  const auto files = BrokerTestInstallation::create(test::makeTemporaryFolder("listener"));
  const fs::path brokerBundle = files.brokerExecutable.parent_path().parent_path().parent_path();
  auto installation = AutomationInstallation::enclosingApp(brokerBundle);
  ASSERT_TRUE(installation) << installation.error().message;
  ASSERT_EQ(installation->componentRole(), "broker");

  const auto located = [&files] { return std::optional(ProcessImage{files.brokerExecutable}); };
  const auto replaced = [&files] {
    return std::optional(ProcessImage{files.brokerExecutable, true});
  };
  const auto lost = [] { return std::optional<ProcessImage>(); };
  struct Row {
    BrokerService service;
    BrokerListener::ImageLocator locator;
    // Whether the broker must end: it can serve nobody at all.
    bool cannotServe;
  };
  const Row rows[] = {
      {BrokerService::host, located, false}, {BrokerService::helper, located, false},
      {BrokerService::host, lost, true},     {BrokerService::helper, lost, true},
      {BrokerService::host, replaced, true}, {BrokerService::helper, replaced, true}};
  for (const Row& row : rows) {
    auto state = std::make_shared<HostState>();
    std::vector<std::string> reasons;
    BrokerListener listener(row.service, *installation, state, row.locator,
                            [&reasons](const std::string& reason) { reasons.push_back(reason); });
    auto ends = IpcConnection::pair(row.service == BrokerService::host
                                        ? AutomationProtocols::hostRegistration()
                                        : AutomationProtocols::hostLookup());
    ASSERT_TRUE(ends);
    EXPECT_FALSE(listener.shouldAcceptNewConnection(ends->first));
    EXPECT_EQ(reasons.size(), row.cannotServe ? 1u : 0u);
    ends->first->invalidate();
    ends->second->invalidate();
    EXPECT_FALSE(state->host());
  }
}

}  // namespace
}  // namespace quillmark
