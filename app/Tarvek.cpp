// Tarvek finishes a software update: it waits for the updated program to end,
// then opens or runs the program it was given.
#include <windows.h>

#include "FTarvek.h"
#include "Rtl/SysUtils.h"
#include "Units.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int exitCode = 0;
  InitializeUnits();
  {
    TApplication app;
    try {
      Application->Initialize();
      Application->SetMainFormOnTaskBar(true);
      Application->CreateForm(frmMain);
      Application->Run();
    } catch (...) {
      Application->ShowException(std::current_exception());
      exitCode = 1;
    }
  }
  frmMain = nullptr;
  FinalizeUnits();
  return exitCode;
}
