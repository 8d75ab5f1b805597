#pragma once
// The one way into <windows.h>: only the *_win32.cpp files include it, and
// they get neither the min/max macros nor the rarely used parts.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
