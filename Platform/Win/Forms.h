#pragma once
// The window classes the program stands on: the application object, forms and
// a few controls, one header each. Sizes are given at 96 dots per inch and
// scaled to the dpi of the window they appear in.
#include "Platform/Win/Application.h"
#include "Platform/Win/Control.h"
#include "Platform/Win/Font.h"
#include "Platform/Win/Form.h"
#include "Platform/Win/Label.h"
#include "Platform/Win/Panel.h"
#include "Platform/Win/WideText.h"
