#pragma once
// A line of text: a window of the system's STATIC class, so that screen
// readers and other processes read its text. Its height follows the text.
#include <windows.h>

#include "Platform/Win/Control.h"

enum TAlignment { taLeftJustify, taCenter };

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* aOwner);
  void SetAlignment(TAlignment a);
  // Wraps at blanks, and breaks a word wider than a line at the edge.
  void SetWordWrap(bool a);
  // "&" marks the next character as an accelerator, as the system's labels do.
  void SetShowAccelChar(bool a);

 protected:
  void CreateParams(TCreateParams& aParams) override;
  bool OwnWindowClass() const override { return false; }
  int PreferredHeight(int aWidth, UINT aDpi) override;
  void TextChanged() override;

 private:
  void Recreate();
  UINT DrawTextFormat() const;

  TAlignment fAlignment = taLeftJustify;
  bool fWordWrap = false;
  bool fShowAccelChar = true;
};
