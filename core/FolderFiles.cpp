// The local copy's files: POSIX calls, since the atomic replacement needs
// fsync on the file and on its folder.
#include "FolderFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Failures.h"
#include "Url.h"

namespace CalDAV {

namespace {

// The message ends with strerror(errno). Each call to this must therefore come straight after the
// failing system call, before anything else can change errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw ECalDAVError("The calendar's local copy could not be written.\r\n" + what + " " + path +
                     ": " + std::strerror(errno));
}

// A descriptor closed on every way out.
class TFile {
 public:
  explicit TFile(int fd) : FFd(fd) {}
  ~TFile() {
    if (FFd >= 0) close(FFd);
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  int Fd() const { return FFd; }
  // Closes now, so that a failing close is seen.
  bool Close() {
    const int fd = FFd;
    FFd = -1;
    return close(fd) == 0;
  }

 private:
  int FFd;
};

// Loops because write may take fewer bytes than offered; an EINTR interruption retries the same
// remainder.
void WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("Writing", path);
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

// Creates every prefix that ends before a slash, then the whole path. The search starts at 1 so
// that a leading "/" is not a part. For example, "/home/a/cal" gives "/home", then "/home/a", then
// "/home/a/cal". EEXIST is accepted, so existing folders pass; only the last folder is chmod'ed.
void MakeUserFolder(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      Fail("Creating the folder", part);
    if (slash == std::string::npos) break;
  }
  // A folder made earlier with looser rights is closed to others now.
  if (chmod(folder.c_str(), 0700) != 0) Fail("Restricting the folder", folder);
}

// Writes "name.new", flushes and closes it, then renames it over "name", so a reader sees either
// the old file or the whole new one. The step hook runs four times: after each half, after the
// close, and after the rename. The rename is durable only once SyncFolder flushes the folder; this
// function does not do that.
void WriteFileAtomically(const std::string& folder, const std::string& name, std::string_view data,
                         const TWriteStep& step) {
  const std::string path = folder + "/" + name;
  const std::string temporary = path + ".new";
  TFile file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (file.Fd() < 0) Fail("Creating", temporary);
  // For 5 bytes this gives 2, then 3.
  const size_t half = data.size() / 2;
  WriteAll(file.Fd(), data.substr(0, half), temporary);
  if (step) step();
  WriteAll(file.Fd(), data.substr(half), temporary);
  if (step) step();
  if (fsync(file.Fd()) != 0) Fail("Flushing", temporary);
  if (!file.Close()) Fail("Closing", temporary);
  if (step) step();
  if (rename(temporary.c_str(), path.c_str()) != 0) Fail("Renaming", temporary);
  if (step) step();
}

void SyncFolder(const std::string& folder) {
  TFile dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Fd() < 0 || fsync(dir.Fd()) != 0) Fail("Flushing the folder", folder);
}

// Returns nullopt for a path that cannot be opened, for a file that is not regular, and for a read
// that fails or ends before st_size bytes (a file that shrank). Bytes added after the fstat are
// not read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  TFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.Fd() < 0 || fstat(file.Fd(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  std::string text;
  text.resize(static_cast<size_t>(status.st_size));
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t got = read(file.Fd(), text.data() + at, text.size() - at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    at += static_cast<size_t>(got);
  }
  return text;
}

// The names come in readdir order, with "." and ".." left out. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// Per byte, an xor and then a multiply, wrapping at 64 bits; the same text always gives the same
// value.
uint64_t TextHash(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Percent-escapes '%' and every control byte, so that a field never holds a tab or a line break.
// For example, "a\tb" becomes "a%09b". Bytes of 0x80 and above pass through, which keeps UTF-8
// intact.
std::string FieldText(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c == '%' || c < 0x20 || c == 0x7f) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Splits at every tab and percent-decodes each piece, so n tabs give n+1 fields and an empty line
// gives one empty field.
std::vector<std::string> LineFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(PercentDecoded(line.substr(start, tab - start)));
  fields.push_back(PercentDecoded(line.substr(start)));
  return fields;
}

// stoull throws on text with no digits and on overflow. The used-count check also rejects trailing
// characters: "12x" stops at 2 and throws.
uint64_t StrictNumber(const std::string& text, int base) {
  size_t used = 0;
  const unsigned long long value = std::stoull(text, &used, base);
  if (used != text.size() || text.empty()) throw std::invalid_argument(text);
  return value;
}

// Sixteen lowercase hex digits, zero-padded, so 255 gives "00000000000000ff". The 20-byte buffer
// holds those plus the terminator.
std::string HexNumber(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace CalDAV
