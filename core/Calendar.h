// The calendar collection (RFC 4791): its two item lists, loading them with
// calendar-query REPORT requests and deleting items on the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Event.h"
#include "Task.h"

namespace CalDAV {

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
  // Forgets every item of both lists and the last loads' problems, without any
  // request: the items belonged to a collection the calendar no longer shows.
  void Clear();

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
