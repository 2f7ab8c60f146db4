// A test suite run against real servers: one server of each kind per suite,
// started when a test first needs it and stopped once the suite is over.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ServerProcess.h"

namespace CalDAVTest {

// `TSuite` is the fixture itself, so that each suite has servers of its own.
template <class TSuite, class TParam = TServerKind>
class TRealServerSuite : public testing::TestWithParam<TParam> {
 protected:
  static void TearDownTestSuite() { Servers().clear(); }

  // The suite's server of that kind; `prepare` runs once, right after it starts.
  static TCalDAVServer& ServerOf(TServerKind kind,
                                 const std::function<void(TCalDAVServer&)>& prepare = {}) {
    auto& server = Servers()[kind];
    if (!server) {
      server = StartServer(kind);
      if (prepare) prepare(*server);
    }
    return *server;
  }

 private:
  static std::map<TServerKind, std::unique_ptr<TCalDAVServer>>& Servers() {
    static std::map<TServerKind, std::unique_ptr<TCalDAVServer>> servers;
    return servers;
  }
};

inline std::string ServerKindName(TServerKind kind) {
  return kind == TServerKind::Radicale ? "Radicale" : "Xandikos";
}

// Each test once against each kind of server, named after it.
inline auto EveryServerKind() {
  return testing::Values(TServerKind::Radicale, TServerKind::Xandikos);
}
inline std::string ServerTestName(const testing::TestParamInfo<TServerKind>& info) {
  return ServerKindName(info.param);
}

}  // namespace CalDAVTest
