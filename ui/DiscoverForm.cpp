/*
 * Finds the calendar to connect to. FindCalendar runs the core's Discover in the background. When
 * Discover stops at a redirect to another server or at a server without encryption, the user is
 * asked; a yes widens what the calendar may reach, and the search runs again. One calendar found
 * is taken as it is. Several go to TDiscoverForm, whose list rows follow the order of the
 * calendars, so a row's index picks the result.
 */
#include "DiscoverForm.h"

#include "Background.h"
#include "FailureReport.h"
#include "FormLayout.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Each server the search moves on to is one question; a server that keeps
// sending it elsewhere is not followed for ever.
constexpr int kMostOtherServers = 3;

// The length is passed, so the whole std::string, read as UTF-8, is converted.
QString FromUTF8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The password would go to that server as well: the user decides.
bool AllowOtherServer(const std::string& server) {
  QMessageBox box(QMessageBox::Question, ApplicationTitle(),
                  QStringLiteral("This address sends you on to another server:\n%1\n\n"
                                 "Your user name and password would go there as well. Go on?")
                      .arg(FromUTF8(server)),
                  QMessageBox::Yes | QMessageBox::No);
  // The server's text is shown as it is, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("OtherServerQuestion"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// The server speaks only plain HTTP: the password would travel readable.
bool AllowUnencrypted(const std::string& target) {
  QMessageBox box(QMessageBox::Warning, ApplicationTitle(),
                  QStringLiteral("The server does not answer over an encrypted connection:\n%1\n\n"
                                 "Connect without encryption? Your password and your calendar "
                                 "then travel readable by anyone on the network.")
                      .arg(FromUTF8(target)),
                  QMessageBox::Yes | QMessageBox::No);
  box.setObjectName(QStringLiteral("UnencryptedQuestion"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

// A calendar holding neither events nor tasks reads "other entries".
QString HoldsText(const CalDAV::TCDCollectionInfo& calendar) {
  if (calendar.Events && calendar.Tasks) return QStringLiteral("events and tasks");
  if (calendar.Events) return QStringLiteral("events");
  if (calendar.Tasks) return QStringLiteral("tasks");
  return QStringLiteral("other entries");
}

TDiscoverForm::TDiscoverForm(TFailureReport& report)
    : TModalDialog(QStringLiteral("DiscoverForm"), QStringLiteral("Choose a calendar"),
                   QSize(520, 246), report) {
  CalendarsLV = NewControl<QTreeWidget>(this, "CalendarsLV");
  CalendarsLV->setColumnCount(3);
  CalendarsLV->setHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Holds"), QStringLiteral("Address")});
  CalendarsLV->setRootIsDecorated(false);
  CalendarsLV->header()->setStretchLastSection(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NewLabel(this, "Label1",
                             QStringLiteral("This address holds several calendars. Choose one:"),
                             CalendarsLV));
  layout->addWidget(CalendarsLV, 1);
  layout->addLayout(AddButtons());
  // A double-click acts as OK; OK is enabled only while a row is current.
  connect(CalendarsLV, &QTreeWidget::itemDoubleClicked, OKBtn, &QPushButton::click);
  connect(CalendarsLV, &QTreeWidget::currentItemChanged, this,
          [this] { OKBtn->setEnabled(CalendarsLV->currentItem() != nullptr); });
}

std::optional<CalDAV::TCDCollectionInfo> TDiscoverForm::Choose(
    const std::vector<CalDAV::TCDCollectionInfo>& calendars) {
  CalendarsLV->clear();
  for (const auto& calendar : calendars)
    new QTreeWidgetItem(CalendarsLV, {QString::fromStdU16String(calendar.DisplayName),
                                      HoldsText(calendar), FromUTF8(calendar.URL)});
  // Name and Holds fit their contents; Address, the last column, takes the rest.
  for (int column = 0; column < 2; ++column) CalendarsLV->resizeColumnToContents(column);
  // The first row is preselected so Enter takes it; with no calendars there is none.
  CalendarsLV->setCurrentItem(CalendarsLV->topLevelItem(0));
  // Cancel, or OK with no row current, gives none.
  if (exec() != mrOk || !CalendarsLV->currentItem()) return std::nullopt;
  return calendars.at(
      static_cast<size_t>(CalendarsLV->indexOfTopLevelItem(CalendarsLV->currentItem())));
}

std::optional<CalDAV::TCDCollectionInfo> FindCalendar(CalDAV::TCDCalendar& calendar,
                                                      TFailureReport& report, TBackgroundWork& work,
                                                      QString& whyNone) {
  std::vector<CalDAV::TCDCollectionInfo> found;
  // `question` counts the rounds the user allowed, and redirects and unencrypted targets share the
  // limit. With kMostOtherServers at 3, questions are asked at rounds 0 to 2, and a fourth stop
  // ends the search without asking.
  for (int question = 0;; ++question) {
    try {
      // The exceptions handled below reach here through work.Run; any other propagates to the
      // caller.
      work.Run([&] { found = calendar.Discover(); });
      break;
    } catch (const CalDAV::ECalDAVOtherOrigin& redirect) {
      if (question == kMostOtherServers || !AllowOtherServer(redirect.Server())) {
        whyNone = QStringLiteral(
            "Not connected: the address leads to another server, and nothing was sent there.");
        return std::nullopt;
      }
      // The redirect's target is allowed, and Discover runs again from the top.
      calendar.AllowOrigin(redirect.Target());
    } catch (const CalDAV::ECalDAVUnencrypted& plain) {
      // The answer is kept with the address: the calendar's URL says http.
      if (question == kMostOtherServers || !AllowUnencrypted(plain.Target())) {
        whyNone = QStringLiteral(
            "Not connected: the server offers no encryption, and your password was not sent.");
        return std::nullopt;
      }
      // The calendar now points at the plain http address, so the next round goes there.
      calendar.SetURL(plain.Target());
    }
  }
  // An empty result throws, unlike a refusal, which returns none with whyNone set.
  if (found.empty()) throw CalDAV::ECalDAVError("No calendar found at this address.");
  if (found.size() == 1) return found.front();
  // The list is shown only when there is a choice to make.
  TDiscoverForm form(report);
  auto chosen = form.Choose(found);
  if (!chosen) whyNone = QStringLiteral("Not connected: no calendar was chosen.");
  return chosen;
}
