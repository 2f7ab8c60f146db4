#!/usr/bin/python3
"""Sets the client's expansion of recurring events beside that of Debian's
python3-recurring-ical-events, file by file and series by series.

Usage: TZ=UTC0 build/tools/caldav-expand-corpus FILES... > ours.tsv
       tools/compare-expansion.py ours.tsv FILES...
Prints every series where the two differ, then the figures.
"""
import datetime
import signal
import sys
from collections import defaultdict

import icalendar
import recurring_ical_events

START, END = datetime.date(1970, 1, 1), datetime.date(2040, 1, 1)
# The other side can take minutes on a file of endless daily series; such a file
# is reported as unread rather than holding up the tally.
SECONDS_PER_FILE = 120


class TooSlow(Exception):
    pass


def too_slow(signum, frame):
    raise TooSlow(f"more than {SECONDS_PER_FILE} s")


def value_text(value):
    if isinstance(value, datetime.datetime):
        if value.tzinfo is not None:
            value = value.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        return value.strftime("%Y%m%dT%H%M%S")
    return value.strftime("%Y%m%d")


def theirs(path, uids):
    with open(path, "rb") as handle:
        calendar = icalendar.Calendar.from_ical(handle.read())
    found = defaultdict(list)
    for event in recurring_ical_events.of(calendar).between(START, END):
        uid = str(event.get("UID", ""))
        if uid in uids:
            found[uid].append(value_text(event["DTSTART"].dt))
    return found


def main():
    signal.signal(signal.SIGALRM, too_slow)
    ours = defaultdict(lambda: defaultdict(list))
    with open(sys.argv[1], encoding="utf-8", errors="replace") as handle:
        for line in handle:
            path, uid, start = line.rstrip("\n").split("\t")
            # A resource without a UID is given one ending in "@imported".
            uid = "" if uid.endswith("@imported") else uid
            ours[path][uid].append(start)
    files = same = differ = failed = series_same = series_differ = occurrences = 0
    for path in sys.argv[2:]:
        if path not in ours:
            continue
        files += 1
        signal.alarm(SECONDS_PER_FILE)
        try:
            other = theirs(path, set(ours[path]))
        except Exception as error:  # the other side cannot read the file
            failed += 1
            print(f"UNREAD {path}: {type(error).__name__}: {error}"[:300])
            continue
        finally:
            signal.alarm(0)
        file_same = True
        for uid, starts in ours[path].items():
            mine, their = sorted(starts), sorted(other.get(uid, []))
            occurrences += len(mine)
            if mine == their:
                series_same += 1
                continue
            series_differ += 1
            file_same = False
            only_mine = sorted(set(mine) - set(their))[:5]
            only_their = sorted(set(their) - set(mine))[:5]
            print(f"DIFFER {path} {uid}: ours {len(mine)}, theirs {len(their)}; "
                  f"only ours {only_mine}; only theirs {only_their}")
        same += file_same
        differ += not file_same
    print(f"files {files}: same {same}, differ {differ}, unread by the other {failed}; "
          f"series same {series_same}, differ {series_differ}; our occurrences {occurrences}")


if __name__ == "__main__":
    main()
