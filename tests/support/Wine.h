#pragma once

// Whether the test runs under Wine rather than on Windows itself, for the few cases whose
// network behaviour Wine's emulation does not give.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

inline bool runningUnderWine()
{
    const auto ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
inline bool runningUnderWine() { return false; }
#endif
