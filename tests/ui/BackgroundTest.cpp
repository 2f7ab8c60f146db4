// Requests off the GUI thread, against a scripted server that answers slowly:
// the window repaints and shows the progress meanwhile, only Cancel is at hand,
// Cancel and Esc end the request at once and leave everything as it was, and
// an editor's store runs the same way.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "PropfindReplies.h"
#include "UiTestKit.h"

namespace {

const std::string kEvent1 = EventText("e1", "Breakfast", "20240305T080000", "20240305T090000");
const std::string kEvent2 = EventText("e2", "Stand-up", "20240305T100000", "20240305T113000");
const std::string kTask1 = TaskText("t1", "Write report");
const QString kLine1 = QStringLiteral("Tue, 5 Mar 2024 08:00 \u2013 09:00  Breakfast");
const QString kLine2 = QStringLiteral("Tue, 5 Mar 2024 10:00 \u2013 11:30  Stand-up");

// A reply that takes pieces x pause to arrive: long enough for a test to act
// while it arrives, and much longer when the test is to show that the request
// did not wait for its end.
TScriptedReply Slowly(std::string raw, int pieces, int pauseMs = 50) {
  return TScriptedReply{
      .Raw = std::move(raw), .Pieces = pieces, .Pause = std::chrono::milliseconds(pauseMs)};
}
constexpr int kQuickPieces = 12;  // 0.55 s
constexpr int kLongPieces = 200;  // 10 s, never waited for

// Runs `action` once, `ms` after it was made, while the caller waits in a request.
void During(int ms, std::function<void()> action) {
  QTimer::singleShot(ms, std::move(action));
}

// Runs `action` as soon as `ready` holds, while the caller waits in a request;
// looks every 10 ms, for five seconds at the most.
void When(std::function<bool()> ready, std::function<void()> action, int left = 500) {
  QTimer::singleShot(10, [=] {
    if (ready())
      action();
    else if (left > 0)
      When(ready, action, left - 1);
  });
}

class TPaintCounter : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// The window, shown, connected to the server's "/cal/" with two events and a task.
class TFixture {
 public:
  TFixture() {
    Find<QLineEdit>(MainForm(), "ServerEd")->setText(QString::fromStdString(Server.URL("/cal/")));
    MainForm().show();
    Server.Add(CalendarFoundReply("/cal/", "Work"));
    Server.Add(MultistatusReply({{"/cal/e1.ics", kEvent1}, {"/cal/e2.ics", kEvent2}}));
    Server.Add(MultistatusReply({{"/cal/t1.ics", kTask1}}));
    Button("ConnectBtn")->click();
    Events()->setCurrentRow(1);
  }

  TMainForm& MainForm() { return Program.MainForm; }
  QPushButton* Button(const char* name) { return Find<QPushButton>(MainForm(), name); }
  QListWidget* Events() { return Find<QListWidget>(MainForm(), "EventsLB"); }
  QListWidget* Tasks() { return Find<QListWidget>(MainForm(), "TasksLB"); }
  QProgressBar* Progress() { return Find<QProgressBar>(MainForm(), "ProgressBar"); }
  const QStringList& Failures() const { return Program.Report.Failures; }

  // What the user can start: every control that would send a request.
  QStringList EnabledControls() {
    QStringList enabled;
    for (const char* name : {"EventAddBtn", "EventEditBtn", "EventDeleteBtn", "TaskAddBtn"})
      if (Button(name)->isEnabled()) enabled << name;
    if (Events()->isEnabled()) enabled << "EventsLB";
    if (Tasks()->isEnabled()) enabled << "TasksLB";
    return enabled;
  }

  // The window as the first Connect left it.
  void ExpectAsConnected() {
    QCOMPARE(Lines(Events()), QStringList({kLine1, kLine2}));
    QCOMPARE(Events()->currentRow(), 1);
    QCOMPARE(Calendar->EventCount(), 2);
    QCOMPARE(Lines(Tasks()).size(), 1);
    QCOMPARE(Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
    QCOMPARE(EnabledControls(), QStringList({"EventAddBtn", "EventEditBtn", "EventDeleteBtn",
                                             "TaskAddBtn", "EventsLB", "TasksLB"}));
    QVERIFY(!Progress()->isVisible());
  }

  TProgram Program;
  TScriptedServer Server;
};

}  // namespace

class BackgroundTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseFixedZoneAndLocale(); }
  void WindowWorksWhileALoadRuns();
  void LoadThatEndsEarlyLeavesTheWindowAsItWas_data();
  void LoadThatEndsEarlyLeavesTheWindowAsItWas();
  void CancelledTaskBoxIsAsItWas();
  void EditorStoresInTheBackground_data();
  void EditorStoresInTheBackground();
};

void BackgroundTest::WindowWorksWhileALoadRuns() {
  TFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.MainForm()));
  TPaintCounter painted;
  f.Events()->viewport()->installEventFilter(&painted);
  f.Server.Add(Slowly(MultistatusReply({{"/cal/e2.ics", kEvent2}}), kQuickPieces));
  f.Server.Add(MultistatusReply(""));
  QString caption, progress;
  QStringList enabled;
  int paintsBefore = -1, paintsAfter = -1;
  // The bar shows once the request has run for a moment.
  When([&] { return f.Progress()->isVisible(); },
       [&] {
         caption = f.Button("ConnectBtn")->text();
         enabled = f.EnabledControls();
         progress = Find<QLabel>(f.MainForm(), "ProgressLbl")->text();
         paintsBefore = painted.Paints;
         f.Events()->viewport()->update();
         During(60, [&] { paintsAfter = painted.Paints; });
         // Clicks on what is disabled start nothing; Enter in a field does not cancel.
         QTest::mouseClick(f.Button("EventAddBtn"), Qt::LeftButton);
         QTest::keyClick(Find<QLineEdit>(f.MainForm(), "ServerEd"), Qt::Key_Return);
       });
  f.Button("ConnectBtn")->click();

  QCOMPARE(caption, QStringLiteral("Cancel"));
  QCOMPARE(enabled, QStringList());
  QVERIFY2(progress.startsWith(QStringLiteral("Received ")), qPrintable(progress));
  QVERIFY(paintsAfter > paintsBefore);
  QVERIFY2(f.Failures().isEmpty(), qPrintable(f.Failures().join('\n')));
  QCOMPARE(Lines(f.Events()), QStringList({kLine2}));
  QCOMPARE(f.Tasks()->count(), 0);
  QCOMPARE(f.Server.Requests().size(), 5u);
  QCOMPARE(f.Button("ConnectBtn")->text(), QStringLiteral("Refresh"));
  // The selection followed its resource, so Edit and Delete are at hand again.
  QCOMPARE(f.EnabledControls(), QStringList({"EventAddBtn", "EventEditBtn", "EventDeleteBtn",
                                             "TaskAddBtn", "EventsLB", "TasksLB"}));
  QVERIFY(!f.Progress()->isVisible());
}

void BackgroundTest::LoadThatEndsEarlyLeavesTheWindowAsItWas_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QStringList>("failures");
  QTest::newRow("Cancel button") << "Cancel" << QStringList();
  QTest::newRow("Esc in a field") << "Esc" << QStringList();
  QTest::newRow("server failure")
      << "" << QStringList({"The server could not carry out the request. Try again later."});
}

void BackgroundTest::LoadThatEndsEarlyLeavesTheWindowAsItWas() {
  QFETCH(QString, how);
  QFETCH(QStringList, failures);
  TFixture f;
  if (how.isEmpty()) {
    f.Server.Add(Slowly(TScriptedServer::Reply("503 Service Unavailable"), kQuickPieces));
  } else {
    // The events arrive, then the tasks take long: the events must not show.
    f.Server.Add(MultistatusReply({{"/cal/e2.ics", kEvent2}}));
    f.Server.Add(Slowly(MultistatusReply({{"/cal/t9.ics", kTask1}}), kLongPieces));
    During(150, [&] {
      if (how == QLatin1String("Cancel"))
        f.Button("ConnectBtn")->click();
      else
        QTest::keyClick(Find<QLineEdit>(f.MainForm(), "UserNameEd"), Qt::Key_Escape);
    });
  }
  f.Button("ConnectBtn")->click();
  QCOMPARE(f.Failures(), failures);
  f.ExpectAsConnected();
  // A request that ended early leaves nothing behind: the next one goes through.
  f.Server.Add(MultistatusReply({{"/cal/e1.ics", kEvent1}}));
  f.Server.Add(MultistatusReply(""));
  f.Button("ConnectBtn")->click();
  QCOMPARE(f.Failures(), failures);
  QCOMPARE(Lines(f.Events()), QStringList({kLine1}));
}

void BackgroundTest::CancelledTaskBoxIsAsItWas() {
  TFixture f;
  f.Server.Add(Slowly(StoredReply(), kLongPieces));
  During(150, [&] { f.Button("ConnectBtn")->click(); });
  f.Tasks()->item(0)->setCheckState(Qt::Checked);
  QVERIFY(f.Failures().isEmpty());
  QCOMPARE(f.Tasks()->item(0)->checkState(), Qt::Unchecked);
  QVERIFY(!Calendar->GetTask(0)->FCompleted);
  QCOMPARE(Calendar->GetTask(0)->GetText(), TaskText("t1", "Write report"));
  f.ExpectAsConnected();
}

void BackgroundTest::EditorStoresInTheBackground_data() {
  QTest::addColumn<QString>("how");  // how the store ends
  QTest::newRow("stored") << "";
  QTest::newRow("Cancel button") << "CancelBtn";
  QTest::newRow("Esc") << "Esc";
}

void BackgroundTest::EditorStoresInTheBackground() {
  QFETCH(QString, how);
  TFixture f;
  f.Server.Add(Slowly(StoredReply(), how.isEmpty() ? kQuickPieces : kLongPieces));
  QStringList enabledDuringStore;
  bool openAfterStore = false;
  QString typedAfterStore;
  TModalAnswer edit("EditEventForm", [&](QWidget& editor) {
    Find<QLineEdit>(editor, "WhatEd")->setText(QStringLiteral("Typed"));
    During(100, [&] {
      for (QWidget* control : editor.findChildren<QWidget*>())
        if (control->isEnabled() && !control->objectName().isEmpty())
          enabledDuringStore << control->objectName();
      if (how == QLatin1String("CancelBtn")) ClickIn(editor, "CancelBtn");
      if (how == QLatin1String("Esc")) QTest::keyClick(&editor, Qt::Key_Escape);
    });
    ClickIn(editor, "OKBtn");
    openAfterStore = editor.isVisible();
    typedAfterStore = Find<QLineEdit>(editor, "WhatEd")->text();
  });
  f.Button("EventEditBtn")->click();
  QVERIFY(edit.Answered());
  QVERIFY(f.Failures().isEmpty());
  QCOMPARE(enabledDuringStore, QStringList({"CancelBtn"}));
  QCOMPARE(openAfterStore, !how.isEmpty());
  QCOMPARE(typedAfterStore, QStringLiteral("Typed"));
  // A cancelled store, then Cancel of the editor: the event is as it was.
  const QString summary = how.isEmpty() ? QStringLiteral("Typed") : QStringLiteral("Stand-up");
  QCOMPARE(QString::fromStdU16String(Calendar->GetEvent(1)->FSummary), summary);
  QVERIFY(Lines(f.Events())[1].endsWith(summary));
}

QTEST_MAIN(BackgroundTest)
#include "BackgroundTest.moc"
