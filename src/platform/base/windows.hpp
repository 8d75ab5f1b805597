#pragma once
// The one way into <windows.h>, for the *_win32.cpp files and for Windows-only
// tests and benchmarks: without the min/max macros or the rarely used parts.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
