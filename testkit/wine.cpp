/*
 * Looks in the loaded ntdll.dll for the wine_get_version export that Wine adds.
 */
#include "wine.hpp"

#ifdef _WIN32
#include <windows.h>

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
bool under_wine() {
    return false;
}
#endif
