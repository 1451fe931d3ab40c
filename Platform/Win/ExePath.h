#pragma once
// Where the running program's file is.
#include "Platform/Rtl/String.h"

// The full path of the running program's file, as the system reports it,
// however long. Raises EOSError when the system gives none.
String ExeFilePath();
// Its file name: name and extension, without the folder.
String ExeFileName();
