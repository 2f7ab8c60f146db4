/*
 * Builds the questions asked when storing or deleting an item meets changes made on the server.
 * For an overlap, OverlappingFields parses the server's and the user's settlement of the item into
 * scratch items of its kind. It compares their fields into TFieldDifference rows, which
 * DifferencesTable turns into an HTML table. Choose shows a message box with one named button per
 * choice and returns the index taken, which each question maps to its own enum. DeleteUnlessKept
 * repeats a removal for as long as the server reports a conflict and the user still wants the item
 * gone.
 */
#include "ConflictDialog.h"

#include "FailureReport.h"
#include "Formats.h"
#include "ListLines.h"
#include "WideText.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

// Longer values are cut in the dialogs, which must stay readable.
constexpr qsizetype kValueInDialog = 80;

// Whitespace runs, newlines included, become single spaces. A value over 80 characters keeps its
// first 79 and gets an ellipsis, so a 100-character summary shows as 80 characters.
QString Shown(const std::u16string& text) {
  QString value = ToQString(text).simplified();
  if (value.size() > kValueInDialog) value = value.left(kValueInDialog - 1) + QChar(0x2026);
  return value;
}

// Named calls anything that is not an event a task.
bool IsEvent(const CalDAV::TCDItem& item) {
  return dynamic_cast<const CalDAV::TCDEvent*>(&item) != nullptr;
}

// "The event “Team meeting”", "The task without a summary".
QString Named(const CalDAV::TCDItem& item) {
  const QString kind = IsEvent(item) ? QStringLiteral("event") : QStringLiteral("task");
  const QString summary = Shown(item.FSummary);
  return summary.isEmpty() ? QStringLiteral("The %1 without a summary").arg(kind)
                           : QStringLiteral("The %1 \u201c%2\u201d").arg(kind, summary);
}

// 0 stands for no date.
QString DateOrNone(CalDAV::TDateTime value) {
  return value == 0 ? QStringLiteral("none") : TLineFormat().DateAndTime(value);
}

// As the list shows it: an all-day event by its first and last day.
QString TimeText(const CalDAV::TEventFields& fields) {
  // The last day shown is the day before End, but never before Start. For example, Start on the
  // 10th and End on the 11th shows the 10th twice, and an End equal to Start shows Start twice.
  const TLineFormat format;
  if (fields.AllDay)
    return format.Date(fields.Start) + QStringLiteral(" \u2013 ") +
           format.Date(std::max(fields.Start, fields.End - 1)) + QStringLiteral(" (all day)");
  return format.DateAndTime(fields.Start) + QStringLiteral(" \u2013 ") +
         format.DateAndTime(fields.End);
}

QString RemindersText(const CalDAV::TCDEvent& event) {
  QStringList lines;
  for (const auto& reminder : event.FReminders) lines << ReminderLine(reminder);
  return lines.isEmpty() ? QStringLiteral("none") : lines.join(QStringLiteral(", "));
}

bool SameReminders(const CalDAV::TCDEvent& a, const CalDAV::TCDEvent& b) {
  // The four-iterator form makes lists of different lengths differ, and order counts.
  return std::equal(
      a.FReminders.begin(), a.FReminders.end(), b.FReminders.begin(), b.FReminders.end(),
      [](const CalDAV::TCDReminder& x, const CalDAV::TCDReminder& y) {
        // The exact trigger and the address count too: the fields only say
        // the nearest reminder an editor can set.
        return x.Count == y.Count && x.Period == y.Period && x.Method == y.Method &&
               x.Relation == y.Relation && x.Trigger == y.Trigger && x.Address == y.Address;
      });
}

class TDifferences {
 public:
  // Values are compared as they are, and shown shortened.
  void Add(const QString& field, bool differs, const QString& server, const QString& mine) {
    // Whether the values differ is decided on the full values. Two long values that differ only
    // past the cut may therefore show alike.
    if (differs) FList.push_back({field, server, mine});
  }
  void AddTexts(const CalDAV::TItemTexts& server, const CalDAV::TItemTexts& mine) {
    Add(QStringLiteral("Summary"), server.Summary != mine.Summary, Shown(server.Summary),
        Shown(mine.Summary));
    Add(QStringLiteral("Location"), server.Location != mine.Location, Shown(server.Location),
        Shown(mine.Location));
    Add(QStringLiteral("Description"), server.Description != mine.Description,
        Shown(server.Description), Shown(mine.Description));
  }
  // Moves the rows out, leaving this empty.
  std::vector<TFieldDifference> Take() { return std::move(FList); }

 private:
  std::vector<TFieldDifference> FList;
};

// The fields only one kind of item has.
void AddOwnFields(TDifferences& differences, const CalDAV::TCDEvent& server,
                  const CalDAV::TCDEvent& mine) {
  const CalDAV::TEventFields theirs = CalDAV::FieldsOf(server), own = CalDAV::FieldsOf(mine);
  // Start, end and all-day make up one row, so a change to any of them shows the whole time on
  // each side.
  differences.Add(QStringLiteral("Time"),
                  theirs.Start != own.Start || theirs.End != own.End || theirs.AllDay != own.AllDay,
                  TimeText(theirs), TimeText(own));
  differences.Add(QStringLiteral("Reminders"), !SameReminders(server, mine), RemindersText(server),
                  RemindersText(mine));
}

void AddOwnFields(TDifferences& differences, const CalDAV::TCDTask& server,
                  const CalDAV::TCDTask& mine) {
  const CalDAV::TTaskFields theirs = CalDAV::FieldsOf(server), own = CalDAV::FieldsOf(mine);
  differences.Add(QStringLiteral("Start"), theirs.Start != own.Start, DateOrNone(theirs.Start),
                  DateOrNone(own.Start));
  differences.Add(QStringLiteral("Due"), theirs.Due != own.Due, DateOrNone(theirs.Due),
                  DateOrNone(own.Due));
  const auto yesNo = [](bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
  };
  differences.Add(QStringLiteral("Completed"), theirs.Completed != own.Completed,
                  yesNo(theirs.Completed), yesNo(own.Completed));
}

// The two settlements of the overlaps are read into scratch items of the
// item's kind: they differ exactly where the sides overlap.
template <class TItem>
std::vector<TFieldDifference> Differences(const TItem& item) {
  // Parsing may throw ECalDAVError; OverlappingFields catches it.
  TItem server(item.FCalendar, CalDAV::TCDItem::TEmpty{}),
      mine(item.FCalendar, CalDAV::TCDItem::TEmpty{});
  server.Parse(CalDAV::ConflictResolution(item, CalDAV::TConflictSide::Servers));
  mine.Parse(CalDAV::ConflictResolution(item, CalDAV::TConflictSide::Mine));
  TDifferences differences;
  differences.AddTexts(CalDAV::FieldsOf(server), CalDAV::FieldsOf(mine));
  AddOwnFields(differences, server, mine);
  return differences.Take();
}

// With no differing field that is shown, a sentence replaces the table. Values are HTML-escaped,
// so a summary with < or & shows as typed.
QString DifferencesTable(const std::vector<TFieldDifference>& differences) {
  if (differences.empty())
    return QStringLiteral("<p>The changes are in details this program does not show.</p>");
  QString table = QStringLiteral(
      "<p>Changed on both sides:</p><table cellspacing=\"0\" cellpadding=\"3\"><tr><td></td>"
      "<td><b>On the server</b></td><td><b>Yours</b></td></tr>");
  for (const auto& difference : differences)
    table += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                 .arg(difference.Field.toHtmlEscaped(), difference.Server.toHtmlEscaped(),
                      difference.Mine.toHtmlEscaped());
  return table + QStringLiteral("</table>");
}

struct TChoice {
  QString Text;
  const char* Name;
};

// A box named `name` with one button per choice (named as the choice); the
// index of the choice taken, `escape` for Esc and the close box.
size_t Choose(QWidget* parent, const char* name, QMessageBox::Icon icon, const QString& text,
              const QString& details, const std::vector<TChoice>& choices, size_t enter,
              size_t escape) {
  // Buttons are added one by one with ActionRole, so the order of `choices` is the order of the
  // indexes returned.
  QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::NoButton, parent);
  box.setObjectName(QString::fromLatin1(name));
  box.setInformativeText(details);
  std::vector<QPushButton*> buttons;
  for (const auto& choice : choices) {
    buttons.push_back(box.addButton(choice.Text, QMessageBox::ActionRole));
    buttons.back()->setObjectName(QString::fromLatin1(choice.Name));
  }
  // `enter` and `escape` must be valid indexes into `choices`; they are used unchecked.
  box.setDefaultButton(buttons[enter]);
  box.setEscapeButton(buttons[escape]);
  box.exec();
  // With no button of ours clicked, the answer is `escape`.
  const auto clicked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return clicked == buttons.end() ? escape : static_cast<size_t>(clicked - buttons.begin());
}

}  // namespace

// Any kind other than event or task, and any text that cannot be parsed, gives no rows.
// DifferencesTable then says the changes are in details not shown.
std::vector<TFieldDifference> OverlappingFields(const CalDAV::TCDItem& item) {
  try {
    if (const auto* event = dynamic_cast<const CalDAV::TCDEvent*>(&item))
      return Differences(*event);
    if (const auto* task = dynamic_cast<const CalDAV::TCDTask*>(&item)) return Differences(*task);
  } catch (const CalDAV::ECalDAVError&) {
    // A text the items cannot read shows no fields.
  }
  return {};
}

TConflictChoice AskAboutConflict(QWidget* parent, const CalDAV::TCDItem& item) {
  const QString text =
      Named(item) +
      QStringLiteral(" was changed on the server while you edited it, and the changes overlap.");
  const QString details =
      DifferencesTable(OverlappingFields(item)) +
      QStringLiteral(
          "<p>Keep mine stores your version of these and keeps the server's other changes. "
          "Take the server's gives up your changes.</p>");
  // Enter and Esc both lead back to the editor, index 2, so a keypress alone never discards or
  // overwrites anything.
  const size_t choice = Choose(parent, "ConflictDialog", QMessageBox::Warning, text, details,
                               {{QStringLiteral("Keep mine"), "KeepMineBtn"},
                                {QStringLiteral("Take the server's"), "TakeServersBtn"},
                                {QStringLiteral("Back to the editor"), "BackBtn"}},
                               2, 2);
  // In the same order as the buttons above: the index from Choose selects the answer.
  const TConflictChoice choices[] = {TConflictChoice::KeepMine, TConflictChoice::TakeServers,
                                     TConflictChoice::BackToEditor};
  return choices[choice];
}

TDeletedChoice AskAboutDeletion(QWidget* parent, const CalDAV::TCDItem& item) {
  const QString text =
      Named(item) + QStringLiteral(" was deleted on the server while you edited it.");
  // Enter stores the item again; Esc goes back to the editor.
  const size_t choice = Choose(parent, "DeletedDialog", QMessageBox::Warning, text,
                               QStringLiteral("Store it again with your changes, or forget it."),
                               {{QStringLiteral("Store it again"), "StoreAgainBtn"},
                                {QStringLiteral("Forget it"), "ForgetBtn"},
                                {QStringLiteral("Back to the editor"), "BackBtn"}},
                               0, 2);
  const TDeletedChoice choices[] = {TDeletedChoice::StoreAgain, TDeletedChoice::Forget,
                                    TDeletedChoice::BackToEditor};
  return choices[choice];
}

bool DeleteUnlessKept(QWidget* parent, const CalDAV::TCDItem& item,
                      const std::function<void()>& remove) {
  // "Delete anyway" runs `remove` again. "Keep" or Esc returns false. Failures other than a
  // conflict leave the loop and reach the caller.
  for (;;) {
    try {
      remove();
      return true;
    } catch (const CalDAV::ECalDAVConflict&) {
      const QString text =
          Named(item) + QStringLiteral(" was changed on the server since it was loaded.");
      const size_t choice =
          Choose(parent, "ChangedQuestion", QMessageBox::Question, text,
                 QStringLiteral("Delete it anyway, or keep it as the server has it now?"),
                 {{QStringLiteral("Delete anyway"), "DeleteAnywayBtn"},
                  {QStringLiteral("Keep"), "KeepBtn"}},
                 0, 1);
      if (choice != 0) return false;
    }
  }
}
