// Libraries the program loads while it runs come from the system folder
// alone. The setup runs elevated from wherever it was downloaded to; a DLL
// planted beside it (or in the current folder) must never be loaded in its
// place.
#pragma once

#include <windows.h>

#include <commctrl.h>

// Limits the search of every later library load, the system's own loads on
// the program's behalf included, to the system folder. The program's first
// act, before anything can load a library. On a system without the call
// (Windows 7 without its loader update) the current folder is at least
// taken out of the search. Then loads, from the system folder, the
// libraries the system's own libraries load later by name on the program's
// behalf (themes, their drawing helpers), so that such a load finds them.
void RestrictLibrarySearch();
// Loads a system library by its file name from the system folder only;
// nullptr when it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);
// Registers the common control classes. The common controls library is not
// an import of the program: loaded with it, its own start-up would load the
// theme library before RestrictLibrarySearch could run. Loaded here, by
// name, the manifest's version 6 is still the one that comes.
bool InitCommonControlClasses(DWORD classes);
