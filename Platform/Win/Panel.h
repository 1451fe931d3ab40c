#pragma once
// An empty area of its own colour, with or without a raised edge.
#include <windows.h>

#include "Platform/Win/Control.h"

enum TBevelCut { bvNone, bvRaised };

class TPanel : public TControl {
 public:
  explicit TPanel(TComponent* aOwner);
  void SetBevelOuter(TBevelCut a);

 protected:
  void CreateParams(TCreateParams& aParams) override;
  LRESULT WndProc(UINT aMsg, WPARAM aWParam, LPARAM aLParam) override;

 private:
  TBevelCut fBevelOuter = bvRaised;
};
