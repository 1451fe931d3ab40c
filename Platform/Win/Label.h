#pragma once
// A line of text: a window of the system's STATIC class, so that screen
// readers and other processes read its text. Its height follows the text.
#include <windows.h>

#include "Platform/Win/Control.h"
#include "Platform/Win/LiveRegion.h"

enum TAlignment { taLeftJustify, taCenter };

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* aOwner);
  ~TLabel() override;
  void SetAlignment(TAlignment a);
  // Wraps at blanks, and breaks a word wider than a line at the edge.
  void SetWordWrap(bool a);
  // "&" marks the next character as an accelerator, as the system's labels do.
  void SetShowAccelChar(bool a);
  // A polite live region: each change of its text, once its window is there,
  // is announced to assistive technology after the new text is in place.
  void SetLiveRegion(bool a);

 protected:
  void CreateParams(TCreateParams& aParams) override;
  bool OwnWindowClass() const override { return false; }
  LRESULT WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) override;
  int PreferredHeight(int aWidth, UINT aDpi) override;
  void TextChanged() override;
  void HandleCreated() override;

 private:
  void Recreate();
  UINT DrawTextFormat() const;

  TAlignment fAlignment = taLeftJustify;
  bool fWordWrap = false;
  bool fShowAccelChar = true;
  bool fLiveRegion = false;
  bool fAskedForObject = false;  // by an accessibility client, since the window was made
  TLiveRegionMark fLiveRegionMark;
};
