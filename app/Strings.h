#pragma once
// The ids of Tarvek's string resources, shared by the resource scripts and the
// code. The status texts (app/Strings.rc) have a string table per language,
// all in block 1 (ids 0 to 15); the product's name has block 2 (ids 16 to 31)
// to itself, in no language, written by the build (cmake/ProductName.cmake).
#define IDS_USAGE 1
#define IDS_WAITING 2
#define IDS_UPDATING 3
#define IDS_UPDATE_COMPLETE 4
#define IDS_SETUP_FAILED 5
#define IDS_SETUP_NOT_FOLLOWED 6
#define IDS_RESTART_NEEDED 7
#define IDS_TITLE 8
#define IDS_PRODUCT_NAME 16

#ifndef RC_INVOKED
#include "Platform/Rtl/String.h"

// A status text in the language the user reads.
String ResourceText(unsigned aId);
// "Updating <the product's name>..." in that language.
String UpdatingText();
// "<the product's name> update", the window's title, in that language.
String TitleText();
#endif
