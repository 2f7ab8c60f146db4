// Trusting a self-signed certificate by its public key, against Radicale over
// https: the untrusted failure names the key as openssl computes it and sends
// nothing, a pin opens its own origin alone, and a replaced key fails loudly.
#include <gtest/gtest.h>

#include <memory>

#include "CalDAV.h"
#include "ServerProcess.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

class RealServerCertificate : public testing::Test {
 protected:
  void SetUp() override {
    Files = MakeSelfSignedCertificate(Folder.Path() / "first");
    Server = std::make_unique<TRadicale>(TRadicaleTls{Files});
    URL = Server->NewCalendar();
    Origin = "https://127.0.0.1:" + std::to_string(Server->Port());
  }

  // Loads the calendar's events with these settings; the failure it ends
  // with, if any, is rethrown.
  void Load(const THttpSettings& settings, const std::string& url) {
    TCDCalendar calendar;
    calendar.SetURL(url);
    calendar.SetUserName(Server->UserName());
    calendar.SetPassword(Server->Password());
    calendar.SetHttpSettings(settings);
    calendar.LoadEvents();
  }

  // The untrusted-certificate failure of a load; fails the test without one.
  ECalDAVUntrustedCertificate Untrusted(const THttpSettings& settings, const std::string& url) {
    try {
      Load(settings, url);
    } catch (const ECalDAVUntrustedCertificate& failure) {
      return failure;
    }
    ADD_FAILURE() << "the certificate was trusted";
    return ECalDAVUntrustedCertificate("", "", "");
  }

  static THttpSettings Pinned(const std::string& origin, const std::string& pin) {
    THttpSettings settings;
    settings.PinnedKeys[origin] = pin;
    return settings;
  }

  TTempFolder Folder;
  TSelfSignedCertificate Files;
  std::unique_ptr<TRadicale> Server;
  std::string URL, Origin;
};

TEST_F(RealServerCertificate, UntrustedCertificateNamesItsKeyAndSendsNothing) {
  const int before = Server->RequestsLogged();
  const auto failure = Untrusted({}, URL);
  const std::string pin = OpensslPublicKeyPin(Files.Certificate);
  EXPECT_EQ(failure.PublicKeyPin(), pin);
  EXPECT_EQ(failure.Origin(), Origin);
  EXPECT_NE(failure.Description().find("Subject: CN=127.0.0.1"), std::string::npos)
      << failure.Description();
  EXPECT_NE(failure.Description().find("Public key pin: " + pin), std::string::npos);
  EXPECT_NE(failure.Description().find("SHA-256 fingerprint: "), std::string::npos);
  EXPECT_EQ(DescribeFailure(failure).Summary.rfind("The server's certificate is not trusted", 0),
            0u)
      << DescribeFailure(failure).Summary;
  EXPECT_EQ(Server->RequestsLogged(), before);
}

TEST_F(RealServerCertificate, PinnedKeyOpensItsOrigin) {
  const int before = Server->RequestsLogged();
  EXPECT_NO_THROW(Load(Pinned(Origin, OpensslPublicKeyPin(Files.Certificate)), URL));
  EXPECT_GT(Server->RequestsLogged(), before);
  // The default port is filled in the same way for a pin as for the URL.
  EXPECT_NO_THROW(Load(Pinned(Origin + "/", OpensslPublicKeyPin(Files.Certificate)), URL));
}

// The same certificate on another port is another origin, which the user has
// not trusted.
TEST_F(RealServerCertificate, PinForOnePortDoesNotOpenAnother) {
  TRadicale other(TRadicaleTls{Files});
  const std::string otherURL = other.NewCalendar();
  const auto failure = Untrusted(Pinned(Origin, OpensslPublicKeyPin(Files.Certificate)), otherURL);
  EXPECT_EQ(failure.PublicKeyPin(), OpensslPublicKeyPin(Files.Certificate));
  EXPECT_EQ(std::string(failure.what()).find("changed"), std::string::npos) << failure.what();
}

TEST_F(RealServerCertificate, ReplacedCertificateFailsLoudlyWithBothKeys) {
  const std::string trusted = OpensslPublicKeyPin(Files.Certificate);
  const uint16_t port = Server->Port();
  Server.reset();
  const auto replaced = MakeSelfSignedCertificate(Folder.Path() / "second");
  Server = std::make_unique<TRadicale>(TRadicaleTls{replaced, port});

  const auto failure = Untrusted(Pinned(Origin, trusted), URL);
  const std::string presented = OpensslPublicKeyPin(replaced.Certificate);
  EXPECT_EQ(failure.PublicKeyPin(), presented);
  const std::string what = failure.what();
  EXPECT_EQ(what.rfind("The server's certificate changed since you chose to trust it", 0), 0u)
      << what;
  EXPECT_NE(what.find("Trusted key: " + trusted), std::string::npos) << what;
  EXPECT_NE(what.find("Presented key: " + presented), std::string::npos) << what;
  EXPECT_EQ(Server->RequestsLogged(), 0);
  // Trusting the new key opens the server again.
  EXPECT_EQ(Server->NewCalendar(), URL);
  EXPECT_NO_THROW(Load(Pinned(Origin, presented), URL));
}

}  // namespace
