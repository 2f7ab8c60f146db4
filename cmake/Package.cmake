# The Debian package of the desktop program, made by script/package with CPack.
# Its contents are the install rules; its version is the project's.
set(CALDAV_PACKAGE_MAINTAINER "caldav-client developers <maintainers@caldav-client.invalid>"
  CACHE STRING "The Maintainer field of the Debian package: a name and <e-mail address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME caldav-client)
set(CPACK_PACKAGE_VENDOR "caldav-client developers")
set(CPACK_PACKAGE_CONTACT "${CALDAV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for one CalDAV calendar collection")
set(CPACK_PACKAGE_DESCRIPTION [=[
Lists every event and task of a CalDAV calendar collection (RFC 4791) and adds,
edits and deletes events, their reminders, and tasks; each change goes to the
server at once and nothing is kept on disk. Each resource's iCalendar text is
edited line by line, so properties the client does not understand are kept.]=])
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the executable's libraries and names their packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
