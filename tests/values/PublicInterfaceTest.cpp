// The core's public declarations, pinned: other programs compile against these
// exact names and signatures, so a change here must be deliberate.
#include "CalDAV.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using namespace CalDAV;
using std::is_same_v;
using std::string;
using std::u16string;

// TDateTime is a plain double. The other tests compare such values with EXPECT_DOUBLE_EQ and
// EXPECT_NEAR, and a TRIGGER of -PT15M reads as -15.0/1440, so a duration counts in days.
static_assert(is_same_v<TDateTime, double>);
// Taking the address of each free function pins its parameters and its return type together. An
// added overload would also fail here, because decltype of the address of an overloaded name is
// ill-formed.
static_assert(is_same_v<decltype(&PropName), string (*)(const string&)>);
// Parameter and value come back as UTF-16 text, while PropName returns a narrow std::string.
static_assert(is_same_v<decltype(&PropParam), u16string (*)(const string&)>);
static_assert(is_same_v<decltype(&PropValue), u16string (*)(const string&)>);
static_assert(is_same_v<decltype(&QPDecode), string (*)(const string&)>);
// WideToUTF8 and UTF8ToWide convert between the two string kinds that the other declarations mix.
static_assert(is_same_v<decltype(&WideToUTF8), string (*)(const u16string&)>);
static_assert(is_same_v<decltype(&UTF8ToWide), u16string (*)(const string&)>);
static_assert(is_same_v<decltype(&HrefFileName), string (*)(const string&)>);
static_assert(is_same_v<decltype(&PropDateTime), TDateTime (*)(const string&)>);
static_assert(is_same_v<decltype(&ParseDateTimeValue), TDateTime (*)(const string&)>);
// UTCOffsetMinutes returns minutes east of UTC. The zone tests expect 60 for a Berlin winter date
// and 120 for a summer one.
static_assert(is_same_v<decltype(&UTCOffsetMinutes), int32_t (*)(TDateTime)>);
static_assert(is_same_v<decltype(&UTCToLocal), TDateTime (*)(TDateTime)>);
static_assert(is_same_v<decltype(&LocalToUTC), TDateTime (*)(TDateTime)>);
static_assert(is_same_v<decltype(&FormatDuration), string (*)(double)>);
static_assert(is_same_v<decltype(&FormatDateTimeValue), string (*)(TDateTime)>);
static_assert(is_same_v<decltype(&FormatDateValue), string (*)(TDateTime)>);
// EncodeTrigger takes the uint8_t first and the int32_t second.
static_assert(is_same_v<decltype(&EncodeTrigger), string (*)(uint8_t, int32_t)>);
// DecodeTrigger hands the same two values back through references in the opposite order, int32_t&
// before uint8_t&.
static_assert(is_same_v<decltype(&DecodeTrigger), void (*)(const string&, int32_t&, uint8_t&)>);

// TCDItem must stay abstract, so callers only ever hold events or tasks through it.
static_assert(std::is_abstract_v<TCDItem>);
static_assert(std::is_base_of_v<TCDItem, TCDEvent> && std::is_base_of_v<TCDItem, TCDTask>);
// FindProp is const and answers with an int32_t. The name and parameter list it takes match the
// first two arguments of SetProp.
static_assert(is_same_v<decltype(&TCDItem::FindProp),
                        int32_t (TCDItem::*)(const string&, const std::vector<string>&) const>);
static_assert(is_same_v<decltype(&TCDItem::SetProp),
                        void (TCDItem::*)(const string&, const std::vector<string>&,
                                          const u16string&, const string&)>);
// EndTime and Due are const getters, not plain fields.
static_assert(is_same_v<decltype(&TCDEvent::EndTime), TDateTime (TCDEvent::*)() const>);
static_assert(
    is_same_v<decltype(&TCDEvent::GetReminder), TCDReminder (TCDEvent::*)(int32_t) const>);
static_assert(is_same_v<decltype(&TCDTask::Due), TDateTime (TCDTask::*)() const>);
// URL returns a const reference, so returning by value would break this assert even where callers
// still compile.
static_assert(is_same_v<decltype(&TCDCalendar::URL), const string& (TCDCalendar::*)() const>);
static_assert(
    is_same_v<decltype(&TCDCalendar::GetEvent), TCDEvent* (TCDCalendar::*)(int32_t) const>);
// LoadProblems also returns by const reference, while Discover below is non-const and returns a
// new vector.
static_assert(is_same_v<decltype(&TCDCalendar::LoadProblems),
                        const std::vector<TCDLoadProblem>& (TCDCalendar::*)() const>);
static_assert(
    is_same_v<decltype(&TCDCalendar::Discover), std::vector<TCDCollectionInfo> (TCDCalendar::*)()>);
// Without the address-of, decltype names the declared type of each field, so these lines pin
// fields, not accessors.
static_assert(is_same_v<decltype(TCDCollectionInfo::URL), string> &&
              is_same_v<decltype(TCDCollectionInfo::DisplayName), u16string> &&
              is_same_v<decltype(TCDCollectionInfo::Events), bool> &&
              is_same_v<decltype(TCDCollectionInfo::Tasks), bool>);
// Every error type derives from std::exception, so one catch of std::exception with what() covers
// them all.
static_assert(std::is_base_of_v<std::exception, EListError> &&
              std::is_base_of_v<std::exception, EConvertError> &&
              std::is_base_of_v<std::exception, EDOMParseError> &&
              std::is_base_of_v<std::exception, EIdHTTPProtocolException>);
// A handler for EIdHTTPProtocolException also catches ECalDAVConflict, whose ServerText is a
// further getter.
static_assert(
    std::is_base_of_v<EIdHTTPProtocolException, ECalDAVConflict> &&
    is_same_v<decltype(&ECalDAVConflict::ServerText), const string& (ECalDAVConflict::*)() const>);

// The local copy, offline changes, occurrences, certificates, reminders and .ics files.
static_assert(
    is_same_v<decltype(&TCDCalendar::SetCacheFolder), void (TCDCalendar::*)(const string&)>);
static_assert(is_same_v<decltype(&TCDCalendar::LoadCached), bool (TCDCalendar::*)()>);
// Sync returns its counts by value. FullListing and Problems are fields of that result, not of the
// calendar.
static_assert(is_same_v<decltype(&TCDCalendar::Sync), TCDSyncResult (TCDCalendar::*)()>);
static_assert(is_same_v<decltype(TCDSyncResult::Requests), int32_t> &&
              is_same_v<decltype(TCDSyncResult::Fetched), int32_t> &&
              is_same_v<decltype(TCDSyncResult::Removed), int32_t> &&
              is_same_v<decltype(TCDSyncResult::FullListing), bool> &&
              is_same_v<decltype(TCDSyncResult::Problems), std::vector<TCDLoadProblem>>);
// KeepPending takes the item by non-const reference together with a bool.
static_assert(
    is_same_v<decltype(&TCDCalendar::KeepPending), void (TCDCalendar::*)(TCDItem&, bool)>);
static_assert(is_same_v<decltype(&TCDCalendar::PendingCount), int32_t (TCDCalendar::*)() const>);
static_assert(is_same_v<decltype(&TCDCalendar::Occurrences),
                        std::vector<TCDOccurrence> (TCDCalendar::*)(TDateTime, TDateTime) const>);
// SplitSeries takes the event and a TDateTime and answers with a pointer to an event.
static_assert(is_same_v<decltype(&TCDCalendar::SplitSeries),
                        TCDEvent* (TCDCalendar::*)(TCDEvent&, TDateTime)>);
static_assert(is_same_v<decltype(&TCDEvent::ExcludeOccurrence), void (TCDEvent::*)(TDateTime)>);
static_assert(is_same_v<decltype(TCDOccurrence::Event), TCDEvent*> &&
              is_same_v<decltype(TCDOccurrence::Start), TDateTime> &&
              is_same_v<decltype(TCDOccurrence::End), TDateTime> &&
              is_same_v<decltype(TCDOccurrence::Summary), u16string> &&
              is_same_v<decltype(TCDOccurrence::RecurrenceID), string> &&
              is_same_v<decltype(TCDOccurrence::AllDay), bool>);
// ECalDAVUntrustedCertificate derives from EIdConnectionError, not from the HTTP exception above.
static_assert(std::is_base_of_v<EIdConnectionError, ECalDAVUntrustedCertificate> &&
              is_same_v<decltype(&ECalDAVUntrustedCertificate::PublicKeyPin),
                        const string& (ECalDAVUntrustedCertificate::*)() const> &&
              is_same_v<decltype(&ECalDAVUntrustedCertificate::Description),
                        const string& (ECalDAVUntrustedCertificate::*)() const>);
// PinnedKeys maps a string to a string.
static_assert(is_same_v<decltype(THttpSettings::PinnedKeys), std::map<string, string>>);
static_assert(is_same_v<decltype(&TCDCalendar::Alarms),
                        std::vector<TCDAlarm> (TCDCalendar::*)(TDateTime, TDateTime) const>);
static_assert(is_same_v<decltype(TCDAlarm::Item), TCDItem*> &&
              is_same_v<decltype(TCDAlarm::At), TDateTime> &&
              is_same_v<decltype(TCDAlarm::OccurrenceStart), TDateTime>);
static_assert(is_same_v<decltype(&SplitICalendar), std::vector<string> (*)(const string&)>);
static_assert(is_same_v<decltype(&JoinICalendar), string (*)(const std::vector<const TCDItem*>&)>);

// The fields' starting values, as a fresh item of each kind has them.
TEST(PublicInterface, FieldsStartAsDocumented) {
  // A default reminder starts with Count, Period and Method all zero.
  const TCDReminder reminder;
  EXPECT_EQ(reminder.Count, 0);
  EXPECT_EQ(reminder.Period, 0);
  EXPECT_EQ(reminder.Method, 0);
  // The task is built with a null calendar, which FCalendar keeps as given.
  const TCDTask task(nullptr);
  EXPECT_EQ(task.FCalendar, nullptr);
  EXPECT_EQ(task.FStart, 0);
  EXPECT_EQ(task.Due(), 0);
  EXPECT_FALSE(task.FCompleted);
  EXPECT_EQ(task.FSequence, 0);
  EXPECT_TRUE(task.FHref.empty());
  // A fresh task already holds its component's opening line, and FCompIndex points at that line in
  // FLines.
  EXPECT_EQ(task.FLines[task.FCompIndex], "BEGIN:VTODO");
}

}  // namespace
