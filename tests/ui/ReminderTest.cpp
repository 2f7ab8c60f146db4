// Reminders while the program runs, with the clock moved by the test: each
// shows once at its minute, Snooze brings it back, Dismiss ends it, a refresh
// or a restart does not repeat it, and what the user did stays in a file of the
// user's own. Notifications go over a private session bus to a scripted
// notification service that records every call; without a service the
// program's own window lists them.
#include <QtTest>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "DBusNotifier.h"
#include "PrivateBus.h"
#include "ReminderScheduler.h"
#include "ReminderWindow.h"
#include "ScopedEnv.h"
#include "UiTestKit.h"

namespace {

// A clock that stands still until the test moves it.
class TManualClock : public TReminderClock {
 public:
  explicit TManualClock(CalDAV::TDateTime now) : FNow(now) {}
  CalDAV::TDateTime Now() const override { return FNow; }
  void CallAt(CalDAV::TDateTime at, std::function<void()> due) override {
    FAt = at;
    FDue = std::move(due);
  }
  // Moves the time and calls what was waiting for it.
  void Advance(CalDAV::TDateTime now) {
    FNow = now;
    if (!FDue || FNow < FAt) return;
    auto due = std::move(FDue);
    FDue = nullptr;
    due();
  }
  CalDAV::TDateTime Waiting() const { return FDue ? FAt : 0; }

 private:
  CalDAV::TDateTime FNow, FAt = 0;
  std::function<void()> FDue;
};

// Records what the scheduler shows and withdraws.
class TRecordingNotifier : public TReminderNotifier {
 public:
  QStringList Shown, Withdrawn;
  std::vector<TReminder> Reminders;
  void Show(const TReminder& reminder, TReminderActions&) override {
    Shown << reminder.Summary;
    Reminders.push_back(reminder);
  }
  void Withdraw(const QString& key) override { Withdrawn << key; }
};

// The event "Planning" at 10:00 on 5 March 2026, reminding a minute before.
std::string PlanningText(const std::string& uid = "planning") {
  return Text(
      Wrapped("VEVENT", {"UID:" + uid, "SUMMARY:Planning", "LOCATION:Room 4",
                         "DTSTART:20260305T100000", "DTEND:20260305T110000", "BEGIN:VALARM",
                         "ACTION:DISPLAY", "TRIGGER:-PT1M", "DESCRIPTION:Planning", "END:VALARM"}));
}

const CalDAV::TDateTime kMinute = 1.0 / (24 * 60);

// A calendar, a state file of the test's own and a scheduler on a manual clock.
struct TReminderFixture {
  explicit TReminderFixture(CalDAV::TDateTime now, TReminderNotifier* notifier = nullptr)
      : Clock(now), Notifier(notifier ? *notifier : Recorder) {}
  QTemporaryDir Folder;
  QString StateFile = Folder.filePath(QStringLiteral("data/caldav-client/reminders.json"));
  CalDAV::TCDCalendar Calendar;
  TManualClock Clock;
  TRecordingNotifier Recorder;
  TReminderNotifier& Notifier;
  std::unique_ptr<TReminderState> State;
  std::unique_ptr<TReminderScheduler> Scheduler;

  // A scheduler as at the program's start, reading the state file.
  void Start() {
    Scheduler.reset();
    State = std::make_unique<TReminderState>(StateFile);
    Scheduler = std::make_unique<TReminderScheduler>(
        Clock, *State, Notifier, [this](CalDAV::TDateTime from, CalDAV::TDateTime to) {
          return CalDAV::DueAlarms(Calendar, from, to);
        });
    Scheduler->Check();
  }
  // A refresh: every item replaced by a new one read from the same text.
  void Refresh(const std::string& text) {
    Calendar.Clear();
    Calendar.AddEvent()->Parse(text);
    Scheduler->Check();
  }
};

// The scripted notification service: records every call and answers with
// numbers of its own; the test sends its signals.
class TNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct TCall {
    QString AppName, Summary, Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout = -1;
  };
  std::vector<TCall> Calls;
  QList<uint> Closed;

 public slots:
  uint Notify(const QString& appName, uint, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    Calls.push_back({appName, summary, body, actions, hints, timeout});
    return static_cast<uint>(Calls.size());
  }
  void CloseNotification(uint id) { Closed << id; }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

void SendSignal(QDBusConnection& bus, const QString& name, const QVariantList& arguments) {
  QDBusMessage signal =
      QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"), name);
  signal.setArguments(arguments);
  bus.send(signal);
}

}  // namespace

class ReminderTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { CalDAV::RecheckLocalTimeZone(); }

  void ShowsAtItsMinuteOnceThroughRefreshes() {
    CalDAVTest::ScopedTZ zone(CalDAVTest::kOneHourEast);
    TReminderFixture fixture(At(2026, 3, 5, 9, 50));
    fixture.Calendar.AddEvent()->Parse(PlanningText());
    fixture.Start();
    QVERIFY(fixture.Recorder.Shown.isEmpty());
    QCOMPARE(fixture.Clock.Waiting(), At(2026, 3, 5, 9, 59));
    fixture.Clock.Advance(At(2026, 3, 5, 9, 58));
    QVERIFY(fixture.Recorder.Shown.isEmpty());
    fixture.Clock.Advance(At(2026, 3, 5, 9, 59));
    QCOMPARE(fixture.Recorder.Shown, QStringList{QStringLiteral("Planning")});
    const TReminder& shown = fixture.Recorder.Reminders.front();
    QVERIFY2(shown.When.contains(QStringLiteral("10:00")), qPrintable(shown.When));
    QCOMPARE(shown.Where, QStringLiteral("Room 4"));
    fixture.Refresh(PlanningText());
    fixture.Clock.Advance(At(2026, 3, 5, 10, 30));
    fixture.Scheduler->Check();
    QCOMPARE(fixture.Recorder.Shown.size(), 1);
    // Nothing of it went into the item: the server hears of no acknowledgement.
    QCOMPARE(fixture.Calendar.GetEvent(0)->GetText(), PlanningText());
  }

  void SnoozeBringsItBackAndDismissEndsIt() {
    CalDAVTest::ScopedTZ zone(CalDAVTest::kOneHourEast);
    TReminderFixture fixture(At(2026, 3, 5, 9, 59));
    fixture.Calendar.AddEvent()->Parse(PlanningText());
    fixture.Start();
    QCOMPARE(fixture.Recorder.Shown.size(), 1);
    const QString key = fixture.Recorder.Reminders.front().Key;
    fixture.Scheduler->Snooze(key, 5);
    QCOMPARE(fixture.Recorder.Withdrawn, QStringList{key});
    QCOMPARE(fixture.Clock.Waiting(), At(2026, 3, 5, 10, 4));
    fixture.Refresh(PlanningText());
    fixture.Clock.Advance(At(2026, 3, 5, 10, 3));
    QCOMPARE(fixture.Recorder.Shown.size(), 1);
    fixture.Clock.Advance(At(2026, 3, 5, 10, 4));
    QCOMPARE(fixture.Recorder.Shown.size(), 2);
    fixture.Scheduler->Dismiss(key);
    fixture.Refresh(PlanningText());
    fixture.Clock.Advance(At(2026, 3, 5, 12, 0));
    fixture.Scheduler->Check();
    QCOMPARE(fixture.Recorder.Shown.size(), 2);
    // A snooze survives a restart.
    fixture.Scheduler->Snooze(key, 60);
    fixture.Start();
    fixture.Clock.Advance(At(2026, 3, 5, 13, 0));
    QCOMPARE(fixture.Recorder.Shown.size(), 3);
  }

  // At start, the reminders of the last day come once; older ones not at all.
  void MissedWhileClosedComeOnceAtStart() {
    CalDAVTest::ScopedTZ zone(CalDAVTest::kOneHourEast);
    TReminderFixture fixture(At(2026, 3, 7, 9, 0));
    fixture.Calendar.AddEvent()->Parse(PlanningText("old"));
    fixture.Calendar.AddEvent()->Parse(
        Text(Wrapped("VEVENT", {"UID:recent", "SUMMARY:Review", "DTSTART:20260306T180000",
                                "DTEND:20260306T190000", "BEGIN:VALARM", "ACTION:DISPLAY",
                                "TRIGGER:-PT15M", "END:VALARM"})));
    fixture.Start();
    QCOMPARE(fixture.Recorder.Shown, QStringList{QStringLiteral("Review")});
    fixture.Start();
    QCOMPARE(fixture.Recorder.Shown.size(), 1);
    QFile file(fixture.StateFile);
    QVERIFY(file.exists());
    QCOMPARE(file.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    struct stat folder {};
    QCOMPARE(::stat(QFileInfo(fixture.StateFile).absolutePath().toLocal8Bit().constData(), &folder),
             0);
    QCOMPARE(folder.st_mode & 0077, 0u);
  }

  // Over a private session bus: what the service is sent, and its signals answered.
  void NotifiesOverTheSessionBus() {
    CalDAVTest::ScopedTZ zone(CalDAVTest::kOneHourEast);
    TPrivateBus bus;
    QVERIFY2(!bus.Address().isEmpty(), "The private session bus did not start.");
    QDBusConnection serviceBus = bus.Connect(QStringLiteral("service"));
    TNotificationService service;
    QVERIFY(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    TReminderWindow window;
    TDBusNotifier notifier(bus.Connect(QStringLiteral("program")), window);
    TReminderFixture fixture(At(2026, 3, 5, 9, 58), &notifier);
    fixture.Calendar.AddEvent()->Parse(PlanningText());
    fixture.Start();
    fixture.Clock.Advance(At(2026, 3, 5, 9, 59));
    QTRY_COMPARE_WITH_TIMEOUT(service.Calls.size(), size_t{1}, 5000);
    const TNotificationService::TCall& call = service.Calls[0];
    QCOMPARE(call.Summary, QStringLiteral("Planning"));
    QVERIFY2(
        call.Body.contains(QStringLiteral("10:00")) && call.Body.contains(QStringLiteral("Room 4")),
        qPrintable(call.Body));
    QCOMPARE(call.Actions, (QStringList{"snooze", "Snooze 5 minutes", "snooze-60", "Snooze 1 hour",
                                        "dismiss", "Dismiss", "open", "Open"}));
    QCOMPARE(call.Timeout, 0);
    QVERIFY(!window.isVisible());

    // Another program's notification closing is none of ours.
    SendSignal(serviceBus, QStringLiteral("ActionInvoked"), {uint{77}, QStringLiteral("dismiss")});
    SendSignal(serviceBus, QStringLiteral("ActionInvoked"), {uint{1}, QStringLiteral("snooze")});
    SendSignal(serviceBus, QStringLiteral("NotificationClosed"), {uint{1}, uint{2}});
    QTRY_COMPARE_WITH_TIMEOUT(fixture.Clock.Waiting(), At(2026, 3, 5, 10, 4), 5000);
    fixture.Refresh(PlanningText());
    fixture.Clock.Advance(At(2026, 3, 5, 10, 4));
    QTRY_COMPARE_WITH_TIMEOUT(service.Calls.size(), size_t{2}, 5000);

    // Closed by the user: dismissed, never to come again.
    SendSignal(serviceBus, QStringLiteral("NotificationClosed"), {uint{2}, uint{2}});
    const QString key =
        ReminderOf(
            CalDAV::DueAlarms(fixture.Calendar, At(2026, 3, 5, 9, 58), At(2026, 3, 5, 10, 0)).at(0))
            .Key;
    QTRY_VERIFY_WITH_TIMEOUT(fixture.State->Find(key)->Status == TReminderState::TStatus::Dismissed,
                             5000);
    fixture.Clock.Advance(At(2026, 3, 5, 18, 0));
    fixture.Scheduler->Check();
    QTest::qWait(100);
    QCOMPARE(service.Calls.size(), size_t{2});
    QVERIFY(service.Closed.isEmpty());
  }

  // Without a notification service the program's own window lists the reminder.
  void WindowStandsInWithoutAService() {
    CalDAVTest::ScopedTZ zone(CalDAVTest::kOneHourEast);
    TPrivateBus bus;
    QVERIFY2(!bus.Address().isEmpty(), "The private session bus did not start.");
    TReminderWindow window;
    TDBusNotifier notifier(bus.Connect(QStringLiteral("program")), window);
    TReminderFixture fixture(At(2026, 3, 5, 9, 59), &notifier);
    fixture.Calendar.AddEvent()->Parse(PlanningText());
    fixture.Start();
    QVERIFY(window.isVisible());
    auto* list = Find<QListWidget>(window, "RemindersLB");
    QCOMPARE(list->count(), 1);
    QVERIFY2(list->item(0)->text().startsWith(QStringLiteral("Planning")),
             qPrintable(list->item(0)->text()));
    Find<QPushButton>(window, "SnoozeBtn")->click();
    QVERIFY(!window.isVisible());
    fixture.Clock.Advance(At(2026, 3, 5, 10, 4));
    QCOMPARE(list->count(), 1);
    Find<QPushButton>(window, "DismissBtn")->click();
    QVERIFY(!window.isVisible());
    fixture.Clock.Advance(At(2026, 3, 5, 12, 0));
    fixture.Scheduler->Check();
    QCOMPARE(list->count(), 0);
  }
};

QTEST_MAIN(ReminderTest)
#include "ReminderTest.moc"
