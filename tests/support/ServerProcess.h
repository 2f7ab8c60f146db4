// Real servers for integration tests: each runs as a child process on a
// loopback port that the system picks when the server binds port 0, with its
// data in a temporary folder, and is stopped (and the folder removed) by the
// destructor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CalDAV.h"

namespace CalDAVTest {

// A folder under the system's temporary folder, removed with everything in it.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// Writes `text` to the file at `path`; throws when it cannot.
void WriteFile(const std::filesystem::path& path, const std::string& text);

// A child process with its output in a log file; stopped with SIGTERM (then
// SIGKILL) by the destructor.
class TChildProcess {
 public:
  TChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& log);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  // Waits until the process listens on 127.0.0.1 and returns that port; throws
  // with the log's text when the process ends first or `seconds` pass.
  uint16_t WaitForListeningPort(int seconds);

 private:
  pid_t FPid = -1;
  std::filesystem::path FLog;
};

// Runs a program to its end, its output going to `log`; throws with that
// output when it fails.
void RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log);

// A self-signed certificate for 127.0.0.1 and its key, made by openssl.
struct TSelfSignedCertificate {
  std::filesystem::path Certificate, Key;
};
// Makes one in `folder` (made when missing): cert.pem and key.pem.
TSelfSignedCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder);
// The pin of the certificate's public key ("sha256//BASE64") as the openssl
// command line computes it.
std::string OpensslPublicKeyPin(const std::filesystem::path& certificate);

// A CalDAV server with one empty calendar collection made for each test.
class TCalDAVServer {
 public:
  virtual ~TCalDAVServer() = default;
  virtual std::string Name() const = 0;
  // Creates a new, empty calendar collection and returns its URL, ending in "/".
  virtual std::string NewCalendar() = 0;
  virtual std::string UserName() const = 0;
  virtual std::string Password() const = 0;
  // True when the server keeps every content line of a resource as it was sent;
  // it may still put the properties of a component in another order.
  virtual bool KeepsLinesAsSent() const = 0;
};

// Radicale over https: its certificate, and the port to listen on (0 for any
// free one), so that a restart can keep the origin and change the certificate.
struct TRadicaleTls {
  TSelfSignedCertificate Files;
  uint16_t Port = 0;
};

// Radicale with Basic authentication against a plain htpasswd file.
class TRadicale : public TCalDAVServer {
 public:
  explicit TRadicale(std::optional<TRadicaleTls> tls = std::nullopt);
  std::string Name() const override { return "Radicale"; }
  std::string NewCalendar() override;
  std::string UserName() const override { return "anna"; }
  std::string Password() const override { return "secret"; }
  bool KeepsLinesAsSent() const override { return false; }
  uint16_t Port() const { return FPort; }
  // How many requests the server logged so far.
  int RequestsLogged() const;

 private:
  TTempFolder FFolder;
  std::optional<TRadicaleTls> FTls;
  TChildProcess FProcess;
  uint16_t FPort;
  int FCalendars = 0;
};

// Xandikos, which has no authentication of its own.
class TXandikos : public TCalDAVServer {
 public:
  TXandikos();
  std::string Name() const override { return "Xandikos"; }
  std::string NewCalendar() override;
  std::string UserName() const override { return {}; }
  std::string Password() const override { return {}; }
  bool KeepsLinesAsSent() const override { return true; }

 private:
  TTempFolder FFolder;
  TChildProcess FProcess;
  uint16_t FPort;
  int FCalendars = 0;
};

// An https server with a self-signed certificate for 127.0.0.1 (made by
// openssl in its folder) that answers every request with a redirect to
// `location`.
class TRedirectingTlsServer {
 public:
  explicit TRedirectingTlsServer(const std::string& location);
  std::string URL(const std::string& path) const;
  // The server's certificate, to trust it.
  std::string CertificateFile() const { return (FFolder.Path() / "cert.pem").string(); }

 private:
  TTempFolder FFolder;
  std::unique_ptr<TChildProcess> FProcess;
  uint16_t FPort = 0;
};

// The two real servers the tests run against, one kind a test parameter.
enum class TServerKind { Radicale, Xandikos };
void PrintTo(TServerKind kind, std::ostream* out);
// Starts a server of that kind on a free loopback port.
std::unique_ptr<TCalDAVServer> StartServer(TServerKind kind);
// A calendar connected to the collection at `url` as the main window does it:
// URL, the server's user and password, then both lists loaded.
std::unique_ptr<CalDAV::TCDCalendar> ConnectedCalendar(const TCalDAVServer& server,
                                                       const std::string& url);

}  // namespace CalDAVTest
