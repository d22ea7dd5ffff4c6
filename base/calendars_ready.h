#pragma once

#include <QCalendar>

// Qt 5.15 makes its Gregorian calendar on first use without a lock: threads formatting their first
// date at once (QDate::toString, QDateTime::toString) can get an empty text, or crash on a
// calendar another thread has just deleted. A file that formats dates includes this header, so
// the calendar is made while the program starts, with one thread.
inline const bool calendars_ready = (QCalendar(), true);
