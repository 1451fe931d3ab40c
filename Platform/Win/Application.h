#pragma once
// The application object: it owns the forms, runs the message loop and shows
// an exception that escapes a handler.
#include <windows.h>

#include <exception>
#include <vector>

#include "Platform/Rtl/Classes.h"
#include "Platform/Rtl/String.h"
#include "Platform/Win/Form.h"
#include "Platform/Win/Handles.h"

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;  // frees the forms it created

  void Initialize();
  bool MainFormOnTaskBar() const { return fMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool a) { fMainFormOnTaskBar = a; }
  TForm* MainForm() const { return fMainForm; }
  // The program's file name without its extension; the caption of its message boxes.
  const String& Title() const { return fTitle; }
  // The program's icon among its resources, for the windows of its forms;
  // set before the first form is created. None by default.
  const String& IconResource() const { return fIconResource; }
  void SetIconResource(const String& a) { fIconResource = a; }

  // The first form created is the main form.
  template <class T>
  void CreateForm(T*& aReference) {
    T* form = new T(this);
    aReference = form;
    fForms.push_back(form);
    if (!fMainForm) fMainForm = form;
    form->AfterConstruction();
  }
  // Shows the main form and dispatches messages until Terminate.
  void Run();
  void Terminate();
  // Inside Run's message loop.
  bool Running() const { return fRunning; }

  // The full path of the program's file, as the system reports it; raises
  // EOSError when the system gives none.
  static String ExeName();
  // Owner of forms that must not have a taskbar button of their own.
  HWND Handle();
  void ShowException(std::exception_ptr aError);

 private:
  bool fMainFormOnTaskBar = false;
  bool fRunning = false;
  TForm* fMainForm = nullptr;
  String fTitle;
  String fIconResource;
  std::vector<TForm*> fForms;
  TWindowHandle fHandle;
  void (*fPreviousHandler)(std::exception_ptr) = nullptr;
};

// The one application object, while it exists.
extern TApplication* Application;
