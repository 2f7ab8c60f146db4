// Reading PROPFIND replies: which resources and properties are found, and how
// hrefs are resolved.
#include "Propfind.h"

#include <gtest/gtest.h>

#include "CalDAV.h"
#include "PropfindReplies.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

const std::string Base = "http://127.0.0.1:8/dav/home/";

// "../home/" from /dav/home/ climbs to /dav/ and comes back to Base. "/p/anna" keeps only Base's
// host, "cal/" is appended to Base, and the URL on another host is kept as given. " Anna " loses
// its spaces.
TEST(Propfind, ReadsEveryPropertyAndResolvesHrefs) {
  const auto resources = ReadPropfind(
      Multistatus(Response("../home/", CollectionType + DisplayName(" Anna ") +
                                           UserPrincipal("/p/anna") + CalendarHome("cal/")) +
                  Response("http://other:9/x/", CalendarType + Components({"VTODO", "VJOURNAL"}))),
      Base);
  ASSERT_EQ(resources.size(), 2u);
  EXPECT_EQ(resources[0].URL, Base);
  EXPECT_TRUE(resources[0].Collection);
  EXPECT_FALSE(resources[0].Calendar);
  EXPECT_EQ(resources[0].DisplayName, "Anna");
  EXPECT_EQ(resources[0].CurrentUserPrincipal, "http://127.0.0.1:8/p/anna");
  EXPECT_EQ(resources[0].CalendarHomes, std::vector<std::string>{Base + "cal/"});
  EXPECT_EQ(resources[1].URL, "http://other:9/x/");
  EXPECT_TRUE(resources[1].Calendar);
  EXPECT_FALSE(resources[1].Events);
  // VTODO and VJOURNAL without VEVENT set Tasks but not Events.
  EXPECT_TRUE(resources[1].Tasks);
}

// Missing properties come back in a propstat of their own, in any order.
TEST(Propfind, PropertiesOfAFailedPropstatAreNotTaken) {
  // The 404 propstat carries a displayname; if it were taken, the name would read "gone".
  const std::string response =
      "<D:response><D:href>/a/</D:href>"
      "<D:propstat><D:prop><D:displayname>gone</D:displayname><D:current-user-principal/>"
      "</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
      "<D:propstat><D:prop>" +
      CalendarType + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
  const auto resources = ReadPropfind(Multistatus(response), Base);
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_TRUE(resources[0].Calendar);
  EXPECT_EQ(resources[0].DisplayName, "");
  EXPECT_EQ(resources[0].CurrentUserPrincipal, "");
}

// A lower-case "dav:" default namespace counts as DAV, and an unauthenticated principal gives an
// empty URL.
TEST(Propfind, DefaultNamespacesAndUnauthenticatedPrincipal) {
  const std::string reply =
      "<multistatus xmlns=\"dav:\"><response><href>/c/</href><propstat><prop>"
      "<resourcetype><collection/><calendar xmlns=\"urn:ietf:params:xml:ns:caldav\"/>"
      "</resourcetype><current-user-principal><unauthenticated/></current-user-principal>"
      "</prop></propstat></response></multistatus>";
  const auto resources = ReadPropfind(reply, Base);
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_TRUE(resources[0].Calendar);
  EXPECT_EQ(resources[0].CurrentUserPrincipal, "");
}

// A response with no propstat, or with mixed content in a property, is dropped whole, leaving only
// /fine/.
TEST(Propfind, ResponsesThatCannotBeReadAreLeftOut) {
  const auto resources = ReadPropfind(
      Multistatus("<D:response><D:href>/no-propstat/</D:href><D:status>HTTP/1.1 404 Not Found"
                  "</D:status></D:response>" +
                  Response("/mixed/", "<D:displayname>a<b/></D:displayname>") +
                  Response("/fine/", CollectionType)),
      Base);
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].URL, "http://127.0.0.1:8/fine/");
}

// Empty text and a well-formed document of another kind give no resources, but text that is not
// well-formed throws.
TEST(Propfind, EmptyOrForeignDocumentHasNoResources) {
  EXPECT_TRUE(ReadPropfind("", Base).empty());
  EXPECT_TRUE(ReadPropfind("<html><body/></html>", Base).empty());
  EXPECT_THROW(ReadPropfind("<html><p>Hi", Base), EDOMParseError);
}

// No entity of the reply is expanded from outside.
TEST(Propfind, ExternalEntitiesAreNotLoaded) {
  const std::string reply =
      "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
      "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/a/</D:href><D:propstat><D:prop>"
      "<D:displayname>&x;</D:displayname></D:prop></D:propstat></D:response></D:multistatus>";
  const auto resources = ReadPropfind(reply, Base);
  // This also passes when nothing is returned; whatever is read, no display name may carry the
  // entity's target.
  for (const auto& resource : resources) EXPECT_EQ(resource.DisplayName, "");
}

}  // namespace
