// The user's own address on the scripted server: found through the current
// user's principal, asked once, and only taken when it can stand in a reminder.
#include <gtest/gtest.h>

#include "CalDAV.h"
#include "PropfindReplies.h"
#include "ScriptedServer.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

std::string AddressSet(const std::vector<std::string>& hrefs) {
  std::string set = "<C:calendar-user-address-set>";
  for (const auto& href : hrefs) set += "<D:href>" + href + "</D:href>";
  return set + "</C:calendar-user-address-set>";
}

std::vector<std::string> Steps(const TScriptedServer& server) {
  std::vector<std::string> steps;
  for (const auto& request : server.Requests())
    steps.push_back(request.Method() + " " + request.Target() + " " + request.Header("Depth"));
  return steps;
}

class UserAddress : public testing::Test {
 protected:
  UserAddress() {
    Calendar.SetURL(Server.URL("/cal/anna/work/"));
    Calendar.SetUserName("anna");
    Calendar.SetPassword("secret");
  }
  // The collection's reply naming the principal.
  void AddCollectionReply(const std::string& principal) {
    Server.Add(PropfindReply({Response("/cal/anna/work/", UserPrincipal(principal))}));
  }

  TScriptedServer Server;
  TCDCalendar Calendar;
};

TEST_F(UserAddress, IsThePrincipalsFirstMailAddressAndAskedOnce) {
  AddCollectionReply("/principals/anna/");
  Server.Add(PropfindReply({Response(
      "/principals/anna/",
      AddressSet({"/principals/anna/", "mailto:anna@example.com", "mailto:a2@example.com"}))}));
  EXPECT_EQ(Calendar.KnownUserAddress(), "");
  EXPECT_EQ(Calendar.LookUpUserAddress(), "anna@example.com");
  EXPECT_EQ(Calendar.LookUpUserAddress(), "anna@example.com");
  EXPECT_EQ(Calendar.KnownUserAddress(), "anna@example.com");
  EXPECT_EQ(Steps(Server), (std::vector<std::string>{"PROPFIND /cal/anna/work/ 0",
                                                     "PROPFIND /principals/anna/ 0"}));
  const std::string body = Server.Requests()[1].Body;
  EXPECT_NE(body.find("calendar-user-address-set"), std::string::npos) << body;

  // A new e-mail reminder goes to it.
  TCDEvent* event = Calendar.AddEvent();
  event->AddReminder({15, 0, ReminderEmail});
  EXPECT_NE(event->GetText().find("\r\nATTENDEE:mailto:anna@example.com\r\n"), std::string::npos);
  // Another user of the same collection has an address of their own.
  Calendar.SetUserName("ben");
  EXPECT_EQ(Calendar.KnownUserAddress(), "");
}

// Nothing usable: no mailto: address, one that would break the reminder's
// line, a principal on another server, a refused request.
TEST_F(UserAddress, IsEmptyWhenTheServerGivesNoneThatCanBeUsed) {
  AddCollectionReply("/principals/anna/");
  Server.Add(PropfindReply({Response(
      "/principals/anna/", AddressSet({"/principals/anna/", "mailto:anna@example.com&#13;&#10;X:y",
                                       "mailto:two words@example.com"}))}));
  EXPECT_EQ(Calendar.LookUpUserAddress(), "");
  EXPECT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Calendar.LookUpUserAddress(), "");  // the answer stands
  EXPECT_EQ(Server.Requests().size(), 2u);

  TScriptedServer other;
  Calendar.SetURL(other.URL("/cal/anna/work/"));
  other.Add(PropfindReply({Response("/cal/anna/work/", UserPrincipal(Server.URL("/p/anna/")))}));
  EXPECT_EQ(Calendar.LookUpUserAddress(), "");
  EXPECT_EQ(Server.Requests().size(), 2u);  // the password stays with the chosen server

  TScriptedServer refusing;
  Calendar.SetURL(refusing.URL("/cal/"));
  refusing.Add(TScriptedServer::Reply("403 Forbidden"));
  EXPECT_EQ(Calendar.LookUpUserAddress(), "");
  EXPECT_THROW(Calendar.AddEvent()->AddReminder({15, 0, ReminderEmail}), ECalDAVError);
}

}  // namespace
