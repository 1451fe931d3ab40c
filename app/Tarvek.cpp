// Tarvek finishes a software update: it waits for the updated program to end,
// then opens or runs the program it was given.
#include <windows.h>

#include "InHouse/Units.Windows.h"
#include "Platform/Rtl/SysUtils.h"
#include "Platform/Win/SystemLibrary.h"
#include "app/FTarvek.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  RestrictDllSearch();  // before user32, gdi32 and shell32, which load on first use
  uint32_t exitCode = ecNothingStarted;
  InitializeWindowsUnits();
  {
    TApplication app;
    try {
      Application->Initialize();
      Application->SetMainFormOnTaskBar(true);
      Application->SetIconResource(u"MAINICON");
      Application->CreateForm(frmMain);
      Application->Run();
      exitCode = frmMain->ExitCode();
    } catch (...) {
      Application->ShowException(std::current_exception());
      exitCode = ecFailed;
    }
  }
  frmMain = nullptr;
  FinalizeWindowsUnits();
  // The setup's restart codes come through whole: they fit an int.
  return static_cast<int>(exitCode);
}
