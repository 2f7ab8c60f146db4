/*
 * Starts the real servers that tests run against as child processes, each writing stdout and
 * stderr into a log in its own temporary folder. A constructor writes any config, spawns the
 * server and then polls until it listens on a loopback port, and the destructor terminates it.
 * NewCalendar builds a numbered URL and creates the collection with MKCALENDAR through the
 * library's WebDAV client. The certificate helpers run openssl through RunProgram, which throws
 * with the log's text when a program fails.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ListeningPort.h"
#include "WebDAV.h"

extern char** environ;

namespace CalDAVTest {

namespace {

// A file that cannot be opened gives empty text.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// argv points into the strings of `arguments`, which must outlive the call. Stdin reads /dev/null,
// stdout appends to the log, and stderr is a copy of stdout, so both land in one log; posix_spawnp
// searches PATH and returns an error code rather than setting errno.
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
  return pid;
}

}  // namespace

void RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  const pid_t pid = Spawn(arguments, log);
  int status = 0;
  // The wait is retried when interrupted; a signal or a nonzero exit throws with the whole log.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(arguments[0] + " failed: " + ReadFile(log));
}

namespace {

std::string LocalURL(uint16_t port, const std::string& path, const char* scheme = "http") {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

// MKCALENDAR (RFC 4791 5.3.1) of an empty calendar collection.
void MakeCalendar(const std::string& url, const std::string& user, const std::string& password,
                  const CalDAV::THttpSettings& settings = {}) {
  CalDAV::TIdWebDAV client(settings);
  client.SetUserName(user);
  client.SetPassword(password);
  client.ExecuteRequest("MKCALENDAR", url, nullptr, nullptr, {});
}

}  // namespace

TTempFolder::TTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "caldav-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why the pattern string is passed as writable
  // data.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  FPath = pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  // Errors are ignored so that the destructor never throws.
  std::filesystem::remove_all(FPath, ignored);
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TChildProcess::TChildProcess(const std::vector<std::string>& arguments,
                             const std::filesystem::path& log)
    : FPid(Spawn(arguments, log)), FLog(log) {}

TChildProcess::~TChildProcess() {
  // FPid is -1 once WaitForListeningPort has reaped an ended child. Otherwise SIGTERM, then up to
  // 50 checks 100 ms apart (about 5 s), and SIGKILL after that.
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  for (int tries = 0; tries < 50; ++tries) {
    if (waitpid(FPid, nullptr, WNOHANG) == FPid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
}

uint16_t TChildProcess::WaitForListeningPort(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto port = LoopbackListeningPort(FPid)) return *port;
    if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
      // The child is already reaped, so the destructor must not signal or wait on the pid again.
      FPid = -1;
      throw std::runtime_error("The server ended before it listened on a port.\n" + ReadFile(FLog));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("The server did not listen on a port within " + std::to_string(seconds) +
                           " s.\n" + ReadFile(FLog));
}

TSelfSignedCertificate MakeSelfSignedCertificate(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  TSelfSignedCertificate files{folder / "cert.pem", folder / "key.pem"};
  RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
              files.Key.string(), "-out", files.Certificate.string()},
             folder / "openssl.log");
  return files;
}

std::string OpensslPublicKeyPin(const std::filesystem::path& certificate) {
  const std::filesystem::path pin = certificate.string() + ".pin";
  // The SHA-256 of the DER public key, base64 encoded. The paths go in as $1 and $2, so the shell
  // never parses them.
  RunProgram({"sh", "-c",
              "openssl x509 -in \"$1\" -pubkey -noout | openssl pkey -pubin -outform der | "
              "openssl dgst -sha256 -binary | base64 > \"$2\"",
              "sh", certificate.string(), pin.string()},
             certificate.string() + ".log");
  std::string text = ReadFile(pin);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return "sha256//" + text;
}

TRadicale::TRadicale(std::optional<TRadicaleTls> tls)
    : FTls(std::move(tls)),
      FProcess(
          [this] {
            // The lambda runs while FProcess is being built, so FFolder and FTls must be
            // constructed before it. Without TLS the port is 0, so the system picks one; with TLS
            // it is the given port.
            const auto& folder = FFolder.Path();
            WriteFile(folder / "users", UserName() + ":" + Password() + "\n");
            // Over https the log names every request, so that a test sees
            // whether one reached the server.
            const std::string listen =
                "127.0.0.1:" + std::to_string(FTls ? FTls->Port : 0) +
                (FTls ? "\nssl = True\ncertificate = " + FTls->Files.Certificate.string() +
                            "\nkey = " + FTls->Files.Key.string()
                      : std::string());
            WriteFile(folder / "config", "[server]\nhosts = " + listen +
                                             "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " +
                                             (folder / "users").string() +
                                             "\nhtpasswd_encryption = plain\n"
                                             "[storage]\nfilesystem_folder = " +
                                             (folder / "collections").string() +
                                             "\n[logging]\nlevel = " + (FTls ? "info" : "warning") +
                                             "\n");
            return std::vector<std::string>{"radicale", "--config", (folder / "config").string()};
          }(),
          FFolder.Path() / "log"),
      FPort(FProcess.WaitForListeningPort(20)) {}

std::string TRadicale::NewCalendar() {
  // The counter makes each URL new, e.g. calendar-1, then calendar-2; over https the self-signed
  // certificate is the trusted one.
  const std::string url =
      LocalURL(FPort, "/" + UserName() + "/calendar-" + std::to_string(++FCalendars) + "/",
               FTls ? "https" : "http");
  CalDAV::THttpSettings settings;
  if (FTls) settings.TrustedCertificates = FTls->Files.Certificate.string();
  MakeCalendar(url, UserName(), Password(), settings);
  return url;
}

int TRadicale::RequestsLogged() const {
  const std::string log = ReadFile(FFolder.Path() / "log");
  int count = 0;
  // Each occurrence of the marker counts once; the search resumes one character past the last
  // match.
  for (size_t at = log.find(" request for "); at != std::string::npos;
       at = log.find(" request for ", at + 1))
    ++count;
  return count;
}

TXandikos::TXandikos()
    : FProcess({"xandikos", "-d", (FFolder.Path() / "data").string(), "-l", "127.0.0.1", "-p", "0",
                "--defaults"},
               FFolder.Path() / "log"),
      FPort(FProcess.WaitForListeningPort(20)) {}

std::string TXandikos::NewCalendar() {
  const std::string url =
      LocalURL(FPort, "/user/calendars/calendar-" + std::to_string(++FCalendars) + "/");
  MakeCalendar(url, UserName(), Password());
  return url;
}

TRedirectingTlsServer::TRedirectingTlsServer(const std::string& location) {
  const auto& folder = FFolder.Path();
  MakeSelfSignedCertificate(folder);
  // The script gets port 0, the folder holding the certificate and key, and the target location.
  FProcess = std::make_unique<TChildProcess>(
      std::vector<std::string>{"python3", CALDAV_TEST_SUPPORT_DIR "/redirecting_tls_server.py", "0",
                               folder.string(), location},
      folder / "log");
  FPort = FProcess->WaitForListeningPort(20);
}

std::string TRedirectingTlsServer::URL(const std::string& path) const {
  return LocalURL(FPort, path, "https");
}

// Gives the kind's name in place of its raw value when GoogleTest prints a parameter.
void PrintTo(TServerKind kind, std::ostream* out) {
  *out << (kind == TServerKind::Radicale ? "Radicale" : "Xandikos");
}

std::unique_ptr<TCalDAVServer> StartServer(TServerKind kind) {
  // Any kind other than Radicale starts Xandikos.
  if (kind == TServerKind::Radicale) return std::make_unique<TRadicale>();
  return std::make_unique<TXandikos>();
}

std::unique_ptr<CalDAV::TCDCalendar> ConnectedCalendar(const TCalDAVServer& server,
                                                       const std::string& url) {
  auto calendar = std::make_unique<CalDAV::TCDCalendar>();
  calendar->SetURL(url);
  calendar->SetUserName(server.UserName());
  calendar->SetPassword(server.Password());
  // Events and tasks are both loaded before the calendar is returned.
  calendar->LoadEvents();
  calendar->LoadTasks();
  return calendar;
}

}  // namespace CalDAVTest
