#pragma once
// Local time is UTC from the call on, for file names and clock columns that
// tests compare with fixed texts.

#include <cstdlib>
#include <ctime>

inline void use_utc() {
#ifdef _WIN32
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
}
