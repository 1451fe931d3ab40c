// Tarvek finishes a software update: it waits for the updated program to end,
// then opens or runs the program it was given.
#include <windows.h>

#include "InHouse/Units.Windows.h"
#include "Platform/Rtl/SysUtils.h"
#include "app/FTarvek.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int exitCode = ecNothingStarted;
  InitializeWindowsUnits();
  {
    TApplication app;
    try {
      Application->Initialize();
      Application->SetMainFormOnTaskBar(true);
      Application->SetIconResource(u"MAINICON");
      Application->CreateForm(frmMain);
      Application->Run();
      exitCode = static_cast<int>(frmMain->ExitCode());  // every code Tarvek gives is below 2^31
    } catch (...) {
      Application->ShowException(std::current_exception());
      exitCode = ecFailed;
    }
  }
  frmMain = nullptr;
  FinalizeWindowsUnits();
  return exitCode;
}
