// The local zone and the zones of the zoneinfo files: the POSIX TZ rule of the
// TZ variable, or the zoneinfo file that TZ or /etc/localtime names, read with
// its table of changes and the rule at its end.
#include "Zone.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

namespace CalDAV {

namespace {

// TDateTime of 1 January 1970, where TZif times count from.
constexpr double kUnixEpochDay = 25569;
constexpr int kDefaultChangeSeconds = 2 * 3600;
// RFC 8536 3.3.1 lets change times run from -167 to 167 hours.
constexpr int kMaxChangeHours = 167;
// Zoneinfo files are a few kilobytes; anything far larger is not one.
constexpr std::streamsize kMaxZoneFileSize = 1 << 20;

// Reads a POSIX TZ rule from left to right.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : FText(text) {}

  bool AtEnd() const { return FPos == FText.size(); }
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
  bool Skip(char c) {
    if (Peek() != c) return false;
    ++FPos;
    return true;
  }

  // An alphabetic name, or any name in angle brackets such as <+0330>.
  bool Name() {
    if (Skip('<')) {
      const size_t close = FText.find('>', FPos);
      if (close == std::string_view::npos || close == FPos) return false;
      FPos = close + 1;
      return true;
    }
    const size_t start = FPos;
    while (IsAlpha(Peek())) ++FPos;
    return FPos - start >= 3;
  }

  bool StartsName() const { return Peek() == '<' || IsAlpha(Peek()); }
  bool StartsTime() const { return IsDigit(Peek()) || Peek() == '+' || Peek() == '-'; }

  // [+-]hh[:mm[:ss]] in seconds.
  bool Time(int maxHours, int& seconds) {
    const int sign = Skip('-') ? -1 : 1;
    if (sign > 0) Skip('+');
    int hours = 0, minutes = 0, secs = 0;
    if (!Number(maxHours, hours)) return false;
    if (Skip(':') && (!Number(59, minutes) || (Skip(':') && !Number(59, secs)))) return false;
    seconds = sign * ((hours * 60 + minutes) * 60 + secs);
    return true;
  }

  bool Number(int max, int& value) {
    const size_t start = FPos;
    value = 0;
    while (IsDigit(Peek()) && FPos - start < 3) value = value * 10 + (FText[FPos++] - '0');
    return FPos > start && value <= max;
  }

 private:
  static bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view FText;
  size_t FPos = 0;
};

// One change of a rule: its day in weekday-of-month form, or as a day of the
// year (Jn counts 1 to 365 without 29 February, n counts 0 to 365).
struct ChangeRule {
  TSystemTime date;
  bool byYearDay = false;
  int yearDay = 0;  // 0-based, in a year without 29 February
  int seconds = kDefaultChangeSeconds;
};

// A day of the year has no weekday-of-month form. The nearest one is taken:
// the first Sunday of the week of the month that holds that day, at most six
// days off. Current zones use none of these forms.
TSystemTime ApproximateYearDay(int yearDay) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (month < 11 && yearDay >= kDays[month]) yearDay -= kDays[month++];
  TSystemTime date;
  date.wMonth = static_cast<uint16_t>(month + 1);
  date.wDay = static_cast<uint16_t>(std::min(yearDay / 7 + 1, 5));
  date.wDayOfWeek = 0;
  return date;
}

bool ReadChange(RuleReader& reader, ChangeRule& change) {
  int a = 0, b = 0, c = 0;
  if (reader.Skip('M')) {
    if (!reader.Number(12, a) || a < 1 || !reader.Skip('.') || !reader.Number(5, b) || b < 1 ||
        !reader.Skip('.') || !reader.Number(6, c)) {
      return false;
    }
    change.date.wMonth = static_cast<uint16_t>(a);
    change.date.wDay = static_cast<uint16_t>(b);
    change.date.wDayOfWeek = static_cast<uint16_t>(c);
  } else if (reader.Skip('J')) {
    if (!reader.Number(365, a) || a < 1) return false;
    change.byYearDay = true;
    change.yearDay = a - 1;
  } else {
    if (!reader.Number(365, a)) return false;
    change.byYearDay = true;
    change.yearDay = std::min(a, 364);
  }
  if (change.byYearDay) change.date = ApproximateYearDay(change.yearDay);
  return !reader.Skip('/') || reader.Time(kMaxChangeHours, change.seconds);
}

// The change time goes into the hour, minute and second fields; the hour is
// stored as a signed 16-bit number since it may lie outside 0 to 23.
void SetChangeTime(TSystemTime& date, int seconds) {
  const int hours = static_cast<int>(std::floor(seconds / 3600.0));
  const int rest = seconds - hours * 3600;
  date.wHour = static_cast<uint16_t>(static_cast<int16_t>(hours));
  date.wMinute = static_cast<uint16_t>(rest / 60);
  date.wSecond = static_cast<uint16_t>(rest % 60);
}

int RoundToMinutes(int seconds) {
  return static_cast<int>(std::lround(seconds / 60.0));
}

// zic writes daylight time all year as "0/0,J365/25" (RFC 8536 3.3.1).
bool IsDaylightAllYear(const ChangeRule& start, const ChangeRule& end, int savingSeconds) {
  return start.byYearDay && end.byYearDay && start.yearDay == 0 && start.seconds <= 0 &&
         end.yearDay == 364 && end.seconds >= 24 * 3600 + savingSeconds;
}

// How long a zone file's last look stands.
constexpr std::chrono::seconds kLookInterval{1};

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// The identity of a regular file, or false when there is none at path.
bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  return true;
}

uint64_t ReadBigEndian(const std::string& data, size_t offset, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | static_cast<uint8_t>(data[offset + i]);
  return value;
}

// The counts of a TZif header (RFC 8536 3.1).
struct TZifCounts {
  uint64_t isUt, isStd, leap, time, type, chars;
};

constexpr uint64_t kTZifHeaderSize = 44;

// The size of a TZif data block with its header, or 0 when the header at
// offset is not one or the block runs past the data; timeSize is 4 in version
// 1, else 8.
uint64_t TZifBlockSize(const std::string& data, uint64_t offset, uint64_t timeSize,
                       TZifCounts& counts) {
  if (data.size() < offset + kTZifHeaderSize || data.compare(offset, 4, "TZif") != 0) return 0;
  const auto count = [&](uint64_t at) { return ReadBigEndian(data, offset + at, 4); };
  counts = {count(20), count(24), count(28), count(32), count(36), count(40)};
  const uint64_t size = kTZifHeaderSize + counts.time * (timeSize + 1) + counts.type * 6 +
                        counts.chars + counts.leap * (timeSize + 4) + counts.isStd + counts.isUt;
  return offset + size <= data.size() ? size : 0;
}

int32_t SecondsToMinutes(int64_t seconds) {
  return static_cast<int32_t>(std::lround(static_cast<double>(seconds) / 60));
}

// The changes of a TZif data block; false when the block is not consistent.
bool ReadTZifChanges(const std::string& data, uint64_t offset, uint64_t timeSize,
                     const TZifCounts& counts, int32_t& firstOffset,
                     std::vector<TZoneTransition>& transitions) {
  // Before the years a TDateTime holds, and after them.
  constexpr int64_t kFirstSecond = -62135596800, kLastSecond = 253402300799;
  if (counts.type == 0) return false;
  const uint64_t times = offset + kTZifHeaderSize;
  const uint64_t indices = times + counts.time * timeSize;
  const uint64_t types = indices + counts.time;
  const auto typeOffset = [&](uint64_t type) {
    const auto seconds = static_cast<int32_t>(ReadBigEndian(data, types + type * 6, 4));
    return SecondsToMinutes(seconds);
  };
  // RFC 8536 3.2: the first time type holds before the first change.
  firstOffset = typeOffset(0);
  int32_t offsetNow = firstOffset;
  int64_t previous = INT64_MIN;
  for (uint64_t i = 0; i < counts.time; ++i) {
    const uint64_t raw = ReadBigEndian(data, times + i * timeSize, timeSize);
    const int64_t seconds = timeSize == 4 ? static_cast<int32_t>(raw) : static_cast<int64_t>(raw);
    const uint8_t type = static_cast<uint8_t>(data[indices + i]);
    if (seconds <= previous || type >= counts.type) return false;
    previous = seconds;
    const int32_t offsetAfter = typeOffset(type);
    if (seconds < kFirstSecond) {
      firstOffset = offsetNow = offsetAfter;
    } else if (seconds <= kLastSecond) {
      const TDateTime utc = kUnixEpochDay + static_cast<double>(seconds) / 86400;
      transitions.push_back({utc, offsetNow, offsetAfter});
      offsetNow = offsetAfter;
    }
  }
  return true;
}

// The zone of a TZif file: its changes, then the TZ rule of its footer (RFC
// 8536 3.3) for the time after them. Null when the data is no TZif file.
TZonePtr ReadTZif(const std::string& data) {
  TZifCounts counts{};
  const uint64_t version1Size = TZifBlockSize(data, 0, 4, counts);
  if (version1Size == 0) return nullptr;
  uint64_t block = 0, timeSize = 4, end = version1Size;
  if (data[4] >= '2') {
    const uint64_t version2Size = TZifBlockSize(data, version1Size, 8, counts);
    if (version2Size == 0) return nullptr;
    block = version1Size;
    timeSize = 8;
    end = version1Size + version2Size;
  }
  int32_t firstOffset = 0;
  std::vector<TZoneTransition> transitions;
  if (!ReadTZifChanges(data, block, timeSize, counts, firstOffset, transitions)) return nullptr;
  std::optional<TTimeZoneInformation> rules;
  const size_t footerEnd =
      end < data.size() && data[end] == '\n' ? data.find('\n', end + 1) : std::string::npos;
  TTimeZoneInformation footer;
  if (footerEnd != std::string::npos &&
      ParsePosixTZ(data.substr(end + 1, footerEnd - end - 1), footer)) {
    rules = footer;
  }
  return std::make_shared<const TTimeZone>(firstOffset, std::move(transitions), rules);
}

// The zone of a zoneinfo file; null when it holds no readable zone.
TZonePtr ReadZoneFile(const std::string& path, off_t size) {
  std::ifstream file(path, std::ios::binary);
  const std::streamsize limit = std::min<std::streamsize>(size, kMaxZoneFileSize);
  std::string data(static_cast<size_t>(limit), '\0');
  file.read(data.data(), limit);
  data.resize(static_cast<size_t>(file.gcount()));
  return ReadTZif(data);
}

std::string ZoneFilePath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  const char* dir = std::getenv("TZDIR");
  return std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
}

// A zone name as the zoneinfo tree has them: no absolute path and no part
// starting with a dot, so that a TZID from a server cannot reach other files.
bool IsZoneName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  bool partStart = true;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '/' ||
                         (c == '.' && !partStart);
    if (!allowed || (c == '/' && partStart)) return false;
    partStart = c == '/';
  }
  return !partStart;
}

// Zones read from zoneinfo files, by path, each with the identity of its file,
// so that a file is read again only after it has changed. A file is looked at
// no more than once a second, and again after Recheck: a load would otherwise
// take a stat() for every resource that names a zone.
class ZoneFiles {
 public:
  // Null when path names no regular file with a readable zone. `lookNow`
  // looks at the file whenever the last look was.
  TZonePtr Read(const std::string& path, bool lookNow) {
    const auto now = std::chrono::steady_clock::now();
    auto entry = FEntries.find(path);
    if (entry != FEntries.end() && !lookNow && entry->second.generation == FGeneration &&
        now - entry->second.lookedAt < kLookInterval)
      return entry->second.zone;
    FileIdentity identity;
    const bool present = IdentifyFile(path, identity);
    if (entry == FEntries.end() || entry->second.present != present ||
        !(entry->second.identity == identity)) {
      // Servers name few zones; a flood of names must not grow the cache for ever.
      if (FEntries.size() >= kMaxCachedFiles) FEntries.clear();
      entry =
          FEntries
              .insert_or_assign(path, Entry{present, identity,
                                            present ? ReadZoneFile(path, identity.size) : nullptr})
              .first;
    }
    entry->second.lookedAt = now;
    entry->second.generation = FGeneration;
    return entry->second.zone;
  }

  // The next Read of every file looks at it again.
  void Recheck() { ++FGeneration; }

 private:
  static constexpr size_t kMaxCachedFiles = 64;
  struct Entry {
    bool present = false;  // a regular file at the path
    FileIdentity identity;
    TZonePtr zone;  // null when there is no file or it holds no readable zone
    std::chrono::steady_clock::time_point lookedAt{};
    uint64_t generation = 0;
  };
  std::map<std::string, Entry> FEntries;
  uint64_t FGeneration = 0;
};

// The local zone and the named zones. The local zone comes from the rule in
// TZ, or from the zone file that TZ or /etc/localtime names.
class ZoneCache {
 public:
  TZonePtr Local() {
    const std::lock_guard<std::mutex> lock(FMutex);
    const char* tz = std::getenv("TZ");
    const bool tzChanged = !FFilled || (tz != nullptr) != FTZSet || (tz && FTZText != tz);
    if (tzChanged) ReadTZ(tz);
    if (FPath.empty()) return FRuleZone;
    const auto now = std::chrono::steady_clock::now();
    if (tzChanged || !FFileZone || now - FLastLook >= kLookInterval) {
      // An unreadable zone file means UTC.
      TZonePtr zone = FFiles.Read(FPath, true);
      FFileZone = zone ? zone : FUTC;
      FLastLook = now;
    }
    return FFileZone;
  }

  void Recheck() {
    const std::lock_guard<std::mutex> lock(FMutex);
    FFileZone.reset();
    FFiles.Recheck();
  }

  TZonePtr Named(const std::string& name) {
    const std::lock_guard<std::mutex> lock(FMutex);
    // A TZID that starts with "/" is a globally unique name (RFC 5545 3.2.19),
    // often a vendor prefix followed by the zone name: try each tail of it.
    for (size_t start = 0; start < name.size(); start = name.find('/', start) + 1) {
      const std::string candidate = name.substr(start);
      if (IsZoneName(candidate)) {
        if (TZonePtr zone = FFiles.Read(ZoneFilePath(candidate), false)) return zone;
      }
      if (name[0] != '/' || name.find('/', start) == std::string::npos) break;
    }
    return nullptr;
  }

 private:
  void ReadTZ(const char* tz) {
    FFilled = true;
    FTZSet = tz != nullptr;
    FTZText = tz ? tz : "";
    FPath.clear();
    FRuleZone = FUTC;
    TTimeZoneInformation rules;
    if (!tz) {
      FPath = "/etc/localtime";
    } else if (FTZText[0] == ':') {
      if (FTZText.size() > 1) FPath = ZoneFilePath(FTZText.substr(1));
    } else if (ParsePosixTZ(FTZText, rules)) {
      FRuleZone = std::make_shared<const TTimeZone>(rules);
    } else if (!FTZText.empty()) {
      FPath = ZoneFilePath(FTZText);
    }
  }

  std::mutex FMutex;
  bool FFilled = false;
  bool FTZSet = false;
  std::string FTZText;
  std::string FPath;  // the zone file in force; empty for a rule in TZ, or UTC
  const TZonePtr FUTC = std::make_shared<const TTimeZone>(0);
  TZonePtr FRuleZone = FUTC;
  ZoneFiles FFiles;
  // The zone of FPath as last looked at, and when; a stat() per date would
  // take a fifth of a load's time.
  TZonePtr FFileZone;
  std::chrono::steady_clock::time_point FLastLook;
};

ZoneCache& Zones() {
  static ZoneCache zones;
  return zones;
}

}  // namespace

bool ParsePosixTZ(const std::string& rule, TTimeZoneInformation& zone) {
  RuleReader reader(rule);
  int standardOffset = 0;
  if (!reader.Name() || !reader.Time(24, standardOffset)) return false;
  TTimeZoneInformation result;
  result.Bias = RoundToMinutes(standardOffset);
  if (reader.AtEnd()) {
    zone = result;
    return true;
  }
  if (!reader.StartsName() || !reader.Name()) return false;
  int daylightOffset = standardOffset - 3600;
  if (reader.StartsTime() && !reader.Time(24, daylightOffset)) return false;
  // Without change rules POSIX leaves the dates open; the US rules are the
  // customary default.
  ChangeRule start, end;
  start.date = {0, 3, 0, 2, 0, 0, 0, 0};
  end.date = {0, 11, 0, 1, 0, 0, 0, 0};
  if (reader.Skip(',') &&
      (!ReadChange(reader, start) || !reader.Skip(',') || !ReadChange(reader, end))) {
    return false;
  }
  if (!reader.AtEnd()) return false;
  if (IsDaylightAllYear(start, end, standardOffset - daylightOffset)) {
    result.Bias = RoundToMinutes(daylightOffset);
    zone = result;
    return true;
  }
  result.DaylightBias = RoundToMinutes(daylightOffset) - result.Bias;
  result.DaylightDate = start.date;
  result.StandardDate = end.date;
  SetChangeTime(result.DaylightDate, start.seconds);
  SetChangeTime(result.StandardDate, end.seconds);
  zone = result;
  return true;
}

TZonePtr LocalTimeZone() {
  return Zones().Local();
}

void RecheckLocalTimeZone() {
  Zones().Recheck();
}

TZonePtr NamedTimeZone(const std::string& name) {
  return Zones().Named(name);
}

}  // namespace CalDAV
