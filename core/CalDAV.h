// The calendar core: iCalendar values, calendar items and CalDAV access.
//
// Items keep the complete iCalendar text of their resource as a list of lines;
// every edit rewrites, inserts or removes one line, so whatever the client does
// not understand goes back to the server unchanged. Failures are exceptions
// whose what() is the message the user sees. Nothing here is thread-safe: the
// whole core runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "EditorFields.h"

namespace CalDAV {

// Days since 30 December 1899 00:00; the fraction is the time of day.
// Item fields hold local wall-clock time; 0 means "not set".
using TDateTime = double;

// ---------------------------------------------------------------------------
// Failures

// Base of every failure the core raises; what() is the message for the user.
class ECalDAVError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "List index out of bounds (%d)".
class EListError : public ECalDAVError {
 public:
  explicit EListError(int32_t index);
};

// "'%s' is not a valid integer value", "Invalid argument to date encode",
// "Invalid argument to time encode".
class EConvertError : public ECalDAVError {
 public:
  using ECalDAVError::ECalDAVError;
};

// A server reply that is not well-formed XML: reason, "Line: n" and the start of that line.
class EDOMParseError : public ECalDAVError {
 public:
  using ECalDAVError::ECalDAVError;
};

// A reply status that ends a request; what() is the status line as received.
class EIdHTTPProtocolException : public ECalDAVError {
 public:
  EIdHTTPProtocolException(const std::string& statusLine, int32_t code, std::string body);
  int32_t ErrorCode() const { return FErrorCode; }
  // The reply body: servers explain a refusal there.
  const std::string& ErrorMessage() const { return FErrorMessage; }

 private:
  int32_t FErrorCode;
  std::string FErrorMessage;
};

// Connection, TLS and time-out failures ("Connect timed out.", "Read timed out.", ...).
class EIdConnectionError : public ECalDAVError {
 public:
  using ECalDAVError::ECalDAVError;
};

// ---------------------------------------------------------------------------
// Line list: one iCalendar content line per entry, without line terminators.

class TLineList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
  const std::string& operator[](int32_t index) const { return Get(index); }
  const std::string& Get(int32_t index) const;
  void Put(int32_t index, const std::string& line);
  // index == Count() appends.
  void Insert(int32_t index, const std::string& line);
  void Delete(int32_t index);
  void Add(const std::string& line) { FLines.push_back(line); }
  void Clear() { FLines.clear(); }
  // Every line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, a lone CR or a lone LF; a final line break adds no empty
  // line; a NUL byte ends the text.
  void SetText(const std::string& text);

 private:
  void Check(int32_t index, int32_t limit) const;
  std::vector<std::string> FLines;
};

// ---------------------------------------------------------------------------
// Content lines

std::string PropName(const std::string& line);
std::u16string PropParam(const std::string& line);
std::u16string PropValue(const std::string& line);
// True when the line's parameters carry ENCODING=QUOTED-PRINTABLE (any letter
// case): only then is its value quoted-printable, and only then may it be
// continued by a soft line break.
bool IsQuotedPrintable(const std::string& line);
// The value of the line's parameter `name` (any letter case) without its
// double quotes; empty when the line has no such parameter.
std::string ParamValue(const std::string& line, const std::string& name);
// True when the line's parameter `name` has the value `value`, both in any letter case.
bool ParamIs(const std::string& line, const std::string& name, const std::string& value);
std::string QPDecode(const std::string& text);
std::string WideToUTF8(const std::u16string& text);
std::u16string UTF8ToWide(const std::string& text);
std::string HrefFileName(const std::string& href);
// A TEXT value for a property line, escaped as RFC 5545 3.3.11 requires
// (backslash, ";", ",", and every line break as "\n"), in UTF-8.
std::string EscapeTextValue(const std::u16string& value);

// ---------------------------------------------------------------------------
// Date, time and duration values

// A decimal integer with an optional sign in the signed 32-bit range; otherwise
// EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
TDateTime PropDateTime(const std::string& line);
TDateTime ParseDateTimeValue(const std::string& text);
TDateTime DateOfValue(const std::string& text);
TDateTime TimeOfValue(const std::string& text);
double DurationOfValue(const std::string& text);
std::string FormatDuration(double days);
std::string FormatDateTimeValue(TDateTime t);
std::string FormatDateValue(TDateTime t);

// Calendar arithmetic on TDateTime (proleptic Gregorian).
TDateTime EncodeDate(int year, int month, int day);  // EConvertError on invalid dates
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime t);  // 1 Sunday .. 7 Saturday
TDateTime Now();             // the current local wall-clock time
TDateTime NowUTC();

// A change rule of the zone record: weekday-of-month form.
struct TSystemTime {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// The local zone: UTC = local time + Bias (+ StandardBias or DaylightBias), in minutes.
// StandardDate.wMonth == 0 means the zone has no daylight saving time.
struct TTimeZoneInformation {
  int32_t Bias = 0;
  int32_t StandardBias = 0;
  int32_t DaylightBias = 0;
  TSystemTime StandardDate;
  TSystemTime DaylightDate;
};

// Fills the record from a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3";
// false when the rule cannot be read.
bool ParsePosixTZ(const std::string& rule, TTimeZoneInformation& zone);
// The zone in force: TZ when set, else /etc/localtime; re-read only when either changed.
TTimeZoneInformation LocalTimeZone();
// The zone of a zone name such as "Europe/Berlin", the form most TZID
// parameters take, read from the zoneinfo files; false when there is none.
bool NamedTimeZone(const std::string& name, TTimeZoneInformation& zone);

TDateTime TransitionDate(const TSystemTime& rule, uint16_t year);
int32_t UTCOffsetMinutes(TDateTime t);
TDateTime UTCToLocal(TDateTime t);
TDateTime LocalToUTC(TDateTime t);

// ---------------------------------------------------------------------------
// Calendar items

class TCDCalendar;

class TCDItem {
 public:
  explicit TCDItem(TCDCalendar* calendar);
  virtual ~TCDItem();
  TCDItem(const TCDItem&) = delete;
  TCDItem& operator=(const TCDItem&) = delete;

  TCDCalendar* FCalendar;  // not owned
  TLineList FLines;
  std::string FUID, FHref;
  std::u16string FSummary, FDescription, FLocation;
  TDateTime FStart = 0, FEnd = 0, FLastModified = 0;
  uint8_t FClass = 0;
  std::string FRRule;
  int32_t FCompIndex = 2, FSequence = 0;
  // Entity tag of the server's copy; empty for an item never stored or loaded.
  std::string FETag;

  virtual void Parse(const std::string& text) = 0;
  virtual void SetStart(TDateTime value) = 0;

  // Index of the first matching property line of the main component, or -1.
  int32_t FindProp(const std::string& name, const std::vector<std::string>& filter) const;
  void SetProp(const std::string& name, const std::vector<std::string>& filter,
               const std::u16string& value, const std::string& fullName = {});
  void RemoveProp(const std::string& name);
  std::string GetText() const;
  void SetSummary(const std::u16string& value);
  void SetLocation(const std::u16string& value);
  void SetDescription(const std::u16string& value);
  // Uploads the item with PUT; see TCDCalendar for where it goes.
  void Save();

 protected:
  // Visits a line directly inside a block; returning true ends the walk there.
  using TLineVisitor = std::function<bool(int32_t index, const std::string& name)>;

  // The text of a new item: a VCALENDAR holding one `component` with this UID.
  void SetTemplate(const std::string& component);
  // The parsing steps both item kinds share: unfold, locate the main component
  // named `component`, then hand each line directly inside it to ParseLine
  // (nested components are skipped unless ParseLine reads them). Returns false
  // when the component was not found.
  bool ParseCommon(const std::string& text, const std::string& component);
  // Reads one property line of the main component, or the BEGIN line of a
  // nested component.
  virtual void ParseLine(int32_t index, const std::string& name);
  // Walks the lines directly inside the block opened at `begin`: property lines
  // and the BEGIN lines of nested blocks, whose insides are stepped over; the
  // walk ends at the block's END line. Returns the index where `visit` returned
  // true, or -1.
  int32_t FindChild(int32_t begin, const TLineVisitor& visit) const;
  // Index of the END line that closes the block opened at `begin`, counting
  // nested blocks; Count() when the text ends first.
  int32_t BlockEnd(int32_t begin) const;
  // Index of the main component's END line; Count() when it has none.
  int32_t CompEndIndex() const { return BlockEnd(FCompIndex); }
  // Replaces the line FindProp finds, or inserts `line` after the main BEGIN line.
  void PutProp(const std::string& name, const std::vector<std::string>& filter,
               const std::string& line);
  void SetTextProp(std::u16string& field, const std::string& name, const std::u16string& value);
  // FStart plus the value of the DURATION line, or `otherwise` without one.
  TDateTime StartPlusDuration(TDateTime otherwise) const;
  // Writes the line of an end property (DTEND, DUE). RFC 5545 3.6.1 and 3.6.2
  // allow the end or a DURATION, never both: the line takes the duration's place.
  void PutEndProp(const std::string& name, const std::string& line);

  // "BEGIN:<component>", by name and exact value.
  static bool IsBegin(const std::string& line, const std::u16string& component);
  // The line carries VALUE=DATE (RFC 5545 3.2.20; any letter case).
  static bool IsDateValued(const std::string& line);
  // Equal to the millisecond, the precision values are written with.
  static bool SameMoment(TDateTime a, TDateTime b);
};

struct TCDReminder {
  int32_t Count = 0;
  uint8_t Period = 0;  // 0 minutes, 1 hours, 2 days, 3 weeks
  uint8_t Method = 0;  // 0 display, 1 email
};

std::string EncodeTrigger(uint8_t period, int32_t count);
void DecodeTrigger(const std::string& line, int32_t& count, uint8_t& period);

class TCDEvent : public TCDItem {
 public:
  explicit TCDEvent(TCDCalendar* calendar);
  ~TCDEvent() override;

  bool FAllDay = false;
  std::vector<TCDReminder> FReminders;

  void Parse(const std::string& text) override;
  void SetStart(TDateTime value) override;
  void SetEnd(TDateTime value);
  void SetAllDay(bool value);
  TDateTime EndTime() const { return FEnd; }

  int32_t ReminderCount() const;
  TCDReminder GetReminder(int32_t index) const;
  void AddReminder(const TCDReminder& reminder);
  void SetReminder(int32_t index, const TCDReminder& reminder);
  void DeleteReminder(int32_t index);

 protected:
  void ParseLine(int32_t index, const std::string& name) override;

 private:
  // `force` writes the line even when the value stays, as a change of form needs.
  void ChangeStart(TDateTime value, bool force);
  void ChangeEnd(TDateTime value, bool force);
  TDateTime EndFromText() const;
  TCDReminder ReadReminder(int32_t begin) const;
  void WriteReminder(int32_t begin, const TCDReminder& reminder);
  // BEGIN line of the VALARM block of reminder `index`, or -1.
  int32_t ReminderBlock(int32_t index) const;
  void CheckReminderIndex(int32_t index) const;
};

class TCDTask : public TCDItem {
 public:
  explicit TCDTask(TCDCalendar* calendar);

  bool FCompleted = false;

  void Parse(const std::string& text) override;
  void SetStart(TDateTime value) override;
  void SetDue(TDateTime value);
  void SetCompleted(bool value);
  TDateTime Due() const { return FEnd; }

 protected:
  void ParseLine(int32_t index, const std::string& name) override;

 private:
  void WriteStart();
  void WriteDue();
};

// ---------------------------------------------------------------------------
// Calendar collection

class TIdWebDAV;

// A resource that the last load of a list left out, and why.
struct TCDLoadProblem {
  std::string Href;
  std::string Reason;
};

class TCDCalendar {
 public:
  TCDCalendar();
  ~TCDCalendar();
  TCDCalendar(const TCDCalendar&) = delete;
  TCDCalendar& operator=(const TCDCalendar&) = delete;

  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& url) { FURL = url; }
  void SetUserName(const std::string& name);
  void SetPassword(const std::string& password);

  void LoadEvents();
  void LoadTasks();
  TCDEvent* AddEvent();  // owned by the calendar
  TCDTask* AddTask();    // owned by the calendar
  int32_t EventCount() const;
  int32_t TaskCount() const;
  TCDEvent* GetEvent(int32_t index) const;
  TCDTask* GetTask(int32_t index) const;
  void DeleteEvent(int32_t index);
  void DeleteTask(int32_t index);

  // Resources the last load of each list left out, with the reason for each.
  const std::vector<TCDLoadProblem>& LoadProblems() const { return FLoadProblems; }

  // The HTTP client every request goes through.
  TIdWebDAV& WebDAV() { return *FWebDAV; }

 private:
  std::unique_ptr<TIdWebDAV> FWebDAV;
  std::string FURL;
  std::vector<std::unique_ptr<TCDEvent>> FEvents;
  std::vector<std::unique_ptr<TCDTask>> FTasks;
  // Those of the last load of each list, and both together for LoadProblems.
  std::vector<TCDLoadProblem> FEventProblems, FTaskProblems, FLoadProblems;
};

}  // namespace CalDAV
