// The main window: the collection URL, user name and password, Connect, and the
// lists of events and tasks with their filters and their Add, Edit and Delete
// buttons. The lines are sorted; each line keeps the item it stands for
// (TItemListBox), and SelectedIndex turns the selected line into the index of
// its item in the calendar. Requests run off the GUI thread (TBackgroundWork):
// meanwhile Connect reads Cancel, a progress bar shows what arrived, and the
// controls that would start another request are disabled.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "CalDAV.h"
#include "Clock.h"
#include "ItemListBox.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TAccountPassword;
class TAgendaView;
class TBackgroundWork;
class TDesktopReminders;
class TEditEventForm;
class TEditTaskForm;
class TFailureReport;
class TRefreshJob;
struct TItemSource;
struct TPendingRefresh;
struct TRefreshOutcome;
struct TReminder;

// The one calendar of the running program: created by the main window's
// FormCreate, freed by its FormDestroy.
extern CalDAV::TCDCalendar* Calendar;

class TMainForm : public QWidget {
 public:
  explicit TMainForm(TFailureReport& report);
  ~TMainForm() override;

  // Where "today" comes from for the lists that open at it; tests set a fixed one.
  void SetClock(TClock clock) { FClock = std::move(clock); }

  // The editors, created after the main window at start-up.
  void UseEditors(TEditEventForm& eventForm, TEditTaskForm& taskForm);
  // Keeps a local copy of each calendar in `folder`: with a remembered
  // account the lists show its copy at once and refresh in the background,
  // once the keyring has answered for its password (a few seconds at most).
  void UseCopies(const QString& folder);
  // Reads remembered passwords through `reader` in place of the desktop's
  // keyring, and looks the password up again; for tests.
  void UseKeyring(
      std::function<void(const QString& account, std::function<void(const QString&)> done)> reader);
  // A refresh the user did not ask for: a failure shows in the status line
  // only. It runs while the window goes on, its items can be opened meanwhile,
  // and its result takes its place in the lists once no dialog or request
  // holds their items. Nothing happens while a request runs or a dialog is open.
  void BackgroundRefresh();
  // Lists the whole collection again, whatever the copy holds (Ctrl+Shift+R).
  void ReloadEverything();
  // After asking: deletes the local copy of the calendar shown and empties the
  // lists; nothing changes on the server.
  void ForgetCalendar();

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void ConnectBtnClick();
  void EventFilterEdChange();
  void EventsLBClick();
  void EventAddBtnClick();
  void EventEditBtnClick();
  void EventDeleteBtnClick();
  void TaskFilterEdChange();
  void TasksLBClick();
  void TasksLBClickCheck(CalDAV::TCDItem* item, bool ticked);
  void TaskAddBtnClick();
  void TaskEditBtnClick();
  void TaskDeleteBtnClick();
  // Enter, a double-click or Delete on a line of the agenda: an occurrence of
  // a series asks which occurrences the change is for.
  void AgendaOpenLine();
  void AgendaDeleteLine();

  // Rebuild a list from the calendar; the selection stays on its item.
  void FillEvents();
  void FillTasks();
  void UpdateEventButtons();
  void UpdateTaskButtons();

 protected:
  // Esc cancels the request under way.
  void keyPressEvent(QKeyEvent* event) override;
  // Coming back to the window after a minute or more refreshes it.
  void changeEvent(QEvent* event) override;

 private:
  // A group box with its filter, its list box and its Add, Edit and Delete
  // buttons, and the calendar's list its lines stand for.
  struct TListGroup {
    const TItemSource* Source;
    QGroupBox* Box;
    QLineEdit* FilterEd;
    TItemListBox* List;
    QPushButton* AddBtn;
    QPushButton* EditBtn;
    QPushButton* DeleteBtn;
  };
  TListGroup NewListGroup(const TItemSource& source, const char* boxName, const QString& title,
                          const char* listName, const char* prefix);
  // Places the controls in the window's layout and gives the window its opening
  // size, centred on the screen.
  void LayOut();
  void ConnectHandlers();
  // The refresh timer, and the commands of the window's context menu: Reload
  // everything and Forget this calendar.
  void AddRefreshCommands();
  // "Forget this change" on the lines of changes not yet on the server.
  void AddPendingCommands(const TListGroup& group, const char* actionName);
  void ForgetChange(const TListGroup& group);
  // Runs `handler`, whose requests go through the work it is given; the
  // window shows the request under way until the handler ends.
  void Request(const std::function<void(TBackgroundWork& work)>& handler);
  // Copies the three fields into the calendar and loads both lists; true when
  // they show what was loaded.
  bool Load(TBackgroundWork& work, bool everything = false);
  // Brings both lists to the server's state (through the copy, when one is
  // kept); the selection stays on its resource.
  void SyncLists(TBackgroundWork& work, bool everything);
  // Puts what a refresh read into the lists; the selection stays on its resource.
  void ApplyRefresh(TRefreshOutcome outcome);
  // The background refresh ended: its result goes into the lists now, or once
  // no dialog or request holds their items.
  void RefreshEnded(TRefreshOutcome outcome);
  bool CanApplyRefresh() const;
  void ApplyPendingRefresh();
  // The calendar keeps its copy in the folder of the account the fields name.
  void PointCopyAtAccount();
  // The status line after a refresh that went through, or failed quietly.
  void ShowUpdated();
  // "Offline – last updated 14:05": the server could not be reached.
  void ShowOffline();
  QString LastUpdated() const;
  void ShowNotUpdated(const std::exception& failure);
  // Finds the calendar that the Server field leads to and points the calendar,
  // the field and the window's title at it; false when the user cancelled,
  // with `whyNone` saying so for the status line.
  bool OpenCalendar(TBackgroundWork& work, QString& whyNone);
  // Enables the controls, and names Connect, as the state of the window asks.
  void UpdateControls();
  // The progress of the request under way: bytes received, then items read.
  void ShowProgress();
  void ConnectGroup(const TListGroup& group, void (TMainForm::*filterChange)(),
                    void (TMainForm::*selectionChange)(), void (TMainForm::*add)(),
                    void (TMainForm::*edit)(), void (TMainForm::*remove)());

  // The calendar's index of `item` among the items of `group`'s list, or -1
  // when it is not there (no item: no line selected).
  static int32_t IndexOf(const TListGroup& group, const CalDAV::TCDItem* item);
  static int32_t SelectedIndex(const TListGroup& group);
  // Rebuilds the lines of `group`; the line of the item `select` picks becomes selected.
  void Fill(const TListGroup& group, const TItemListBox::TItemTest& select);
  // The same with `lines` made already.
  void Fill(const TListGroup& group, const std::vector<TItemLine>& lines,
            const TItemListBox::TItemTest& select);
  // Fills `group` for a collection just opened: the first item on or after
  // today (`fromToday` picks it) selected and at the top of the view.
  void OpenAtToday(const TListGroup& group, const TItemListBox::TItemTest& fromToday);
  void UpdateButtons(const TListGroup& group);
  void Filter(const TListGroup& group);
  // After an editor's OK on a new item: its line in view, the selection where it was.
  void ShowAdded(const TListGroup& group, const CalDAV::TCDItem* item);
  // After an editor closed on the item at `index`, whatever its result.
  void ShowEdited(const TListGroup& group, int32_t index);
  // Deletes the item of the selected line after asking; the next line takes the selection.
  void DeleteSelected(const TListGroup& group);
  // Stores the series after a change of some of its occurrences; a store that
  // fails leaves it as the server holds it.
  void StoreSeries(CalDAV::TCDEvent& series);
  // The lists belonged to a collection that is no longer the one typed: its
  // items and lines go, and Add waits for a Connect that succeeds.
  void ForgetCollection();
  // Open on a reminder: the window comes forward with the reminder's item
  // selected, in its editor unless another dialog or a request is open.
  void OpenReminded(const TReminder& reminder);

  TFailureReport& FReport;
  TClock FClock = CalDAV::Now;
  TEditEventForm* FEventForm = nullptr;
  TEditTaskForm* FTaskForm = nullptr;
  // URL and user name of the collection whose items the lists show.
  std::optional<std::pair<std::string, std::string>> FShownCollection;
  // The collection the calendar was last pointed at: Connect looks for a
  // calendar again only when the Server field names something else.
  QString FCalendarURL;
  // The window's title for that collection, shown while its lists are.
  QString FCalendarTitle;
  // The request under way; null while none runs.
  TBackgroundWork* FRequest = nullptr;
  // The texts of the days and times the lists showed, kept from one fill to
  // the next: formatting a date takes longer than the rest of its line.
  TLineFormat FLineFormat;
  // Shows the reminders of the calendar's items as they fall due.
  std::unique_ptr<TDesktopReminders> FReminders;

  QLineEdit* ServerEd;
  QLineEdit* UserNameEd;
  QLineEdit* PasswordEd;
  QCheckBox* RememberPasswordCB;
  // Fills the password from the keyring for the account the fields name.
  TAccountPassword* FAccountPassword;
  QPushButton* ConnectBtn;
  TListGroup FEvents;
  TListGroup FTasks;
  TAgendaView* Agenda;
  QLabel* ProgressLbl;
  QProgressBar* ProgressBar;
  // The age of the lists, or why the last refresh failed.
  QLabel* StatusLbl;
  // Where the copies live; empty for none.
  QString FCopies;
  QTimer* FRefreshTimer;
  // When the lists were last brought to the server's state (ms since 1970); 0 for never.
  qint64 FLastRefresh = 0;
  // The background refresh under way; null while none runs.
  TRefreshJob* FRefresh = nullptr;
  // Its result, while the window cannot take it yet; and what looks again.
  std::unique_ptr<TPendingRefresh> FPendingRefresh;
  QTimer* FApplyTimer;
  QAction* FForgetAction;
};
