/* TarvekClient.h: what a program that Tarvek updates does, as calls.
 *
 *   1. Hold the single-instance mutex for the whole life of the program:
 *      TarvekHoldSingleInstance (C++: tarvek::SingleInstance).
 *   2. Register the close message, let it in when elevated, and close on it:
 *      TarvekRegisterCloseMessage, TarvekAllowCloseMessage, TarvekIsCloseMessage.
 *   3. Start Tarvek for a setup or a program, with an array of arguments:
 *      TarvekStart (C++: tarvek::Start with any array of strings). It starts
 *      a copy of Tarvek.exe, which a setup can then replace (see there).
 *
 * One header, no library: every function is static inline. C11 and C++17 or
 * later, 32 and 64 bits; it needs <windows.h> and nothing else, and links
 * kernel32, user32 and advapi32, which every Windows toolchain links by
 * default. It calls the wide (W) functions by name, so UNICODE may be set or
 * not. Handles it gives out are the caller's; each call says what to close.
 * Its one variable, the record of the mutexes held, is shared by the files
 * of a module (the exe, or a DLL) that include it, C and C++ alike.
 *
 * Results: TARVEK_OK, or one of the codes below. For TARVEK_E_SYSTEM the
 * system's error code is the thread's last error (GetLastError) when the call
 * returns, and TarvekStart also puts it into its TarvekFault.
 */
#ifndef TARVEK_CLIENT_H
#define TARVEK_CLIENT_H

/* The version of Tarvek that this header goes with, as its Tarvek.exe's
 * version resource gives it. */
#define TARVEK_CLIENT_VERSION "1.1.0"

#ifdef _WIN32
#include <windows.h>
#else
/* Elsewhere the header has only its parts that make no system call (the
 * checks and the writing of Tarvek's command line), so that tests can run
 * them on other systems; those parts use these few of the system's names.
 * The one answer of the system they need, the ANSI code page's conversion,
 * is the includer's: it defines TarvekHost_ToAnsi to do what
 * WideCharToMultiByte(CP_ACP, 0, text, units, bytes, size, NULL, NULL)
 * does on Windows (the fuzz target, from tables of real code pages). */
#include <stddef.h>
typedef int BOOL;
typedef unsigned long DWORD;
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#ifdef __cplusplus
extern "C" {
#endif
int TarvekHost_ToAnsi(const wchar_t* text, int units, char* bytes, int size);
#ifdef __cplusplus
}
#endif
#endif

/* Casts and null pointers as each language writes them, so that the header
 * is clean under -Wold-style-cast and -Wzero-as-null-pointer-constant too. */
#ifdef __cplusplus
#define TARVEK_DETAIL_CAST(type, value) static_cast<type>(value)
#define TARVEK_DETAIL_FUNCTION_CAST(type, value) reinterpret_cast<type>(value)
#define TARVEK_DETAIL_NULL nullptr
#else
#define TARVEK_DETAIL_CAST(type, value) ((type)(value))
#define TARVEK_DETAIL_FUNCTION_CAST(type, value) ((type)(value))
#define TARVEK_DETAIL_NULL NULL
#endif

typedef enum TarvekResult {
  TARVEK_OK = 0,
  TARVEK_E_SYSTEM,                /* a system call failed: GetLastError() says why */
  TARVEK_E_INVALID_ARGUMENT,      /* a null pointer, an unknown mode, message 0 */
  TARVEK_E_ALREADY_RUNNING,       /* another process held the mutex for the whole wait */
  TARVEK_E_EMPTY,                 /* an empty name, path or argument: Tarvek cannot carry it */
  TARVEK_E_DOUBLE_QUOTE,          /* a double quote: Tarvek cannot carry it */
  TARVEK_E_TRAILING_BACKSLASH,    /* an argument that goes in quotes ends in a backslash */
  TARVEK_E_MUTEX_NAME,            /* a mutex name that Tarvek cannot use (see TarvekStart) */
  TARVEK_E_PATH_TOO_LONG,         /* the target: 260 characters or more (a URL: over 2,083) */
  TARVEK_E_PARAMETERS_TOO_LONG,   /* the target's command line would pass 32,767 characters */
  TARVEK_E_COMMAND_LINE_TOO_LONG, /* Tarvek's command line would pass 32,767 characters */
  TARVEK_E_BEST_FIT,              /* the ANSI code page turns a character into " \ a blank & | < > ^ */
  TARVEK_E_BATCH_FILE,            /* a batch file's cmd.exe would change it: a %, a line break */
  TARVEK_E_HELD_BY_THIS_PROCESS   /* another thread of this process held the mutex for the whole wait */
} TarvekResult;

/* A short English text for logs and messages; never null. */
static inline const wchar_t* TarvekResultText(TarvekResult result) {
  switch (result) {
    case TARVEK_OK:
      return L"Done.";
    case TARVEK_E_SYSTEM:
      return L"A system call failed.";
    case TARVEK_E_INVALID_ARGUMENT:
      return L"An argument of the call is missing or invalid.";
    case TARVEK_E_ALREADY_RUNNING:
      return L"Another instance holds the single-instance mutex.";
    case TARVEK_E_EMPTY:
      return L"An empty name, path or argument cannot be passed to Tarvek.";
    case TARVEK_E_DOUBLE_QUOTE:
      return L"A double quote cannot be passed to Tarvek.";
    case TARVEK_E_TRAILING_BACKSLASH:
      return L"An argument that needs quotes must not end in a backslash.";
    case TARVEK_E_MUTEX_NAME:
      return L"Tarvek cannot use the mutex name.";
    case TARVEK_E_PATH_TOO_LONG:
      return L"The path of the setup or program is too long.";
    case TARVEK_E_PARAMETERS_TOO_LONG:
      return L"The command line of the setup or program would be too long.";
    case TARVEK_E_COMMAND_LINE_TOO_LONG:
      return L"Tarvek's command line would be too long.";
    case TARVEK_E_BEST_FIT:
      return L"The ANSI code page would turn a character into one that changes the command line.";
    case TARVEK_E_BATCH_FILE:
      return L"cmd.exe would change a % or a line break on its way to a batch file.";
    case TARVEK_E_HELD_BY_THIS_PROCESS:
      return L"Another thread of this process holds the single-instance mutex.";
  }
  return L"Unknown result.";
}

/* ---- 1. The single-instance mutex ---------------------------------------- */

/* How long TarvekHoldSingleInstance is meant to wait for a mutex that exists
 * at start: after opening the program, Tarvek holds its handle a moment
 * longer, and ends; another copy of the program holds it for good. */
#define TARVEK_HOLD_WAIT_MS 5000u

/* The length of prefix where text begins with it, else 0. */
static inline size_t TarvekDetail_Prefix(const wchar_t* text, const wchar_t* prefix) {
  size_t n;
  for (n = 0; prefix[n] != L'\0'; ++n)
    if (text[n] != prefix[n]) return 0;
  return n;
}

/* A name the system takes for one mutex of this session ("Local\" names
 * the same one as no prefix), or with "Global\" of all sessions. The
 * system reads the prefixes only as written here. A backslash anywhere else
 * names a folder of its namespace: mostly one that is not there (Tarvek
 * then fails with "path not found"), or "Session\<n>\", a session's own,
 * which is this one's under "Local\" or one that Tarvek's close message
 * does not reach. */
static inline TarvekResult TarvekDetail_CheckMutexName(const wchar_t* name) {
  const wchar_t* rest = name + TarvekDetail_Prefix(name, L"Global\\");
  if (name[0] == L'\0') return TARVEK_E_EMPTY;
  if (rest == name) rest += TarvekDetail_Prefix(name, L"Local\\");
  if (rest[0] == L'\0') return TARVEK_E_MUTEX_NAME;
  for (; *rest != L'\0'; ++rest)
    if (*rest == L'\\') return TARVEK_E_MUTEX_NAME;
  return TARVEK_OK;
}

#ifdef _WIN32

/* The mutexes this module holds through TarvekHoldSingleInstance, so that a
 * thread that waits in vain for one of them is told that its own process
 * holds it, not another instance. Each holder's thread is kept open, so that
 * a holder that ended (and so let go) is not taken for one that holds. */
typedef struct TarvekDetail_Hold {
  struct TarvekDetail_Hold* next;
  HANDLE mutex;        /* as given out */
  HANDLE thread;       /* the holder */
  const wchar_t* name; /* without "Local\", which names the same mutex; in this block */
} TarvekDetail_Hold;

typedef struct TarvekDetail_Holds {
  LONG volatile lock;
  TarvekDetail_Hold* first;
} TarvekDetail_Holds;

/* One record per module, whichever of its files (C or C++) includes the
 * header: selectany keeps one of the definitions, and C linkage gives them
 * one name. */
#ifdef __cplusplus
extern "C" {
#endif
/* No declaration before it: GCC would drop selectany. */
/* NOLINTNEXTLINE(misc-definitions-in-headers): selectany, the linker keeps one */
__declspec(selectany) TarvekDetail_Holds TarvekDetail_holds = {0, TARVEK_DETAIL_NULL};
#ifdef __cplusplus
}
#endif

static inline void TarvekDetail_LockHolds(void) {
  /* Held for a few steps at a time, and rarely asked for by two threads:
   * the wait gives way to any thread, of any priority. */
  while (InterlockedCompareExchange(&TarvekDetail_holds.lock, 1, 0) != 0) Sleep(1);
}

static inline void TarvekDetail_UnlockHolds(void) { InterlockedExchange(&TarvekDetail_holds.lock, 0); }

static inline const wchar_t* TarvekDetail_HoldName(const wchar_t* mutexName) {
  return mutexName + TarvekDetail_Prefix(mutexName, L"Local\\");
}

static inline BOOL TarvekDetail_SameText(const wchar_t* a, const wchar_t* b) {
  for (; *a != L'\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

/* Takes *link out of the record and frees it, which the lock guards. */
static inline void TarvekDetail_Unlink(TarvekDetail_Hold** link) {
  TarvekDetail_Hold* hold = *link;
  *link = hold->next;
  CloseHandle(hold->thread);
  HeapFree(GetProcessHeap(), 0, hold);
}

/* Whether a thread of this process that still runs holds mutexName through
 * the header; forgets the holders that have ended. */
static inline BOOL TarvekDetail_HeldHere(const wchar_t* mutexName) {
  const wchar_t* name = TarvekDetail_HoldName(mutexName);
  TarvekDetail_Hold** link;
  BOOL held = FALSE;
  TarvekDetail_LockHolds();
  for (link = &TarvekDetail_holds.first; *link != TARVEK_DETAIL_NULL;) {
    if (WaitForSingleObject((*link)->thread, 0) != WAIT_TIMEOUT) {
      TarvekDetail_Unlink(link);
      continue;
    }
    if (TarvekDetail_SameText((*link)->name, name)) held = TRUE;
    link = &(*link)->next;
  }
  TarvekDetail_UnlockHolds();
  return held;
}

/* Records that this thread holds mutex; FALSE with the last error set when
 * it cannot. */
static inline BOOL TarvekDetail_Record(HANDLE mutex, const wchar_t* mutexName) {
  const wchar_t* name = TarvekDetail_HoldName(mutexName);
  size_t n = 0, i;
  TarvekDetail_Hold* hold;
  wchar_t* copy;
  HANDLE self = GetCurrentProcess();
  while (name[n] != L'\0') ++n;
  hold = TARVEK_DETAIL_CAST(TarvekDetail_Hold*,
                            HeapAlloc(GetProcessHeap(), 0, sizeof *hold + (n + 1) * sizeof(wchar_t)));
  if (hold == TARVEK_DETAIL_NULL) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (!DuplicateHandle(self, GetCurrentThread(), self, &hold->thread, SYNCHRONIZE, FALSE, 0)) {
    DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, hold);
    SetLastError(error);
    return FALSE;
  }
  copy = TARVEK_DETAIL_CAST(wchar_t*, TARVEK_DETAIL_CAST(void*, hold + 1));
  for (i = 0; i <= n; ++i) copy[i] = name[i];
  hold->mutex = mutex;
  hold->name = copy;
  TarvekDetail_LockHolds();
  hold->next = TarvekDetail_holds.first;
  TarvekDetail_holds.first = hold;
  TarvekDetail_UnlockHolds();
  return TRUE;
}

/* Creates the named mutex and owns it; where it exists already, waits up to
 * waitMs milliseconds to own it (one that its holder left by ending, as
 * Tarvek does, counts as owned). On TARVEK_OK *mutex is the caller's: keep it
 * for the whole life of the program, and end with TarvekReleaseSingleInstance
 * on the same thread (ownership is the thread's), or simply end the process.
 * TARVEK_E_ALREADY_RUNNING: another process held it for the whole wait.
 * TARVEK_E_HELD_BY_THIS_PROCESS: another thread of this process holds it
 * through this call, and held it for the whole wait (a holder through a
 * copy of the header in another DLL counts as another process).
 * TARVEK_E_MUTEX_NAME: a backslash other than the one of a "Global\" or
 * "Local\" at the start, or nothing after that one: Tarvek cannot use
 * such a name either (see TarvekStart).
 * TARVEK_E_SYSTEM with ERROR_ACCESS_DENIED: a process of other rights (an
 * elevated copy) made it. On any failure *mutex is null. */
static inline TarvekResult TarvekHoldSingleInstance(const wchar_t* mutexName, DWORD waitMs, HANDLE* mutex) {
  HANDLE handle;
  TarvekResult r;
  if (mutex == TARVEK_DETAIL_NULL || mutexName == TARVEK_DETAIL_NULL) return TARVEK_E_INVALID_ARGUMENT;
  *mutex = TARVEK_DETAIL_NULL;
  /* An empty name would make an unnamed mutex, which no one else would see. */
  if ((r = TarvekDetail_CheckMutexName(mutexName)) != TARVEK_OK) return r;
  handle = CreateMutexW(TARVEK_DETAIL_NULL, TRUE, mutexName);
  if (handle == TARVEK_DETAIL_NULL) return TARVEK_E_SYSTEM;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    DWORD wait = WaitForSingleObject(handle, waitMs);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
      DWORD error = GetLastError();
      CloseHandle(handle);
      if (wait == WAIT_TIMEOUT)
        return TarvekDetail_HeldHere(mutexName) ? TARVEK_E_HELD_BY_THIS_PROCESS : TARVEK_E_ALREADY_RUNNING;
      SetLastError(error);
      return TARVEK_E_SYSTEM;
    }
  }
  if (!TarvekDetail_Record(handle, mutexName)) {
    DWORD error = GetLastError();
    ReleaseMutex(handle);
    CloseHandle(handle);
    SetLastError(error);
    return TARVEK_E_SYSTEM;
  }
  *mutex = handle;
  return TARVEK_OK;
}

/* Lets the mutex go and closes it; a null handle is ignored. */
static inline void TarvekReleaseSingleInstance(HANDLE mutex) {
  TarvekDetail_Hold** link;
  if (mutex == TARVEK_DETAIL_NULL) return;
  ReleaseMutex(mutex);
  TarvekDetail_LockHolds();
  for (link = &TarvekDetail_holds.first; *link != TARVEK_DETAIL_NULL; link = &(*link)->next)
    if ((*link)->mutex == mutex) {
      TarvekDetail_Unlink(link);
      break;
    }
  TarvekDetail_UnlockHolds();
  CloseHandle(mutex);
}

#endif /* _WIN32 */

/* ---- 2. The close message ------------------------------------------------ */

#ifdef _WIN32

/* The id of the registered message of that name, or 0 ("no message") where
 * Tarvek broadcasts nothing for the name: "*", an empty or null name, one the
 * system will not register, and one it reads as a number ("#16" is WM_CLOSE),
 * which gives an id below the registered range 0xC000 to 0xFFFF. */
static inline UINT TarvekRegisterCloseMessage(const wchar_t* name) {
  UINT id;
  if (name == TARVEK_DETAIL_NULL || name[0] == L'\0' || (name[0] == L'*' && name[1] == L'\0')) return 0;
  id = RegisterWindowMessageW(name);
  return id >= 0xC000u && id <= 0xFFFFu ? id : 0;
}

/* Whether message is the close message; never for "no message", which would
 * otherwise match WM_NULL (0). */
static inline BOOL TarvekIsCloseMessage(UINT closeMessage, UINT message) {
  return closeMessage != 0 && message == closeMessage;
}

/* Whether this process runs above medium integrity (elevated, or a service),
 * where Windows keeps messages from Tarvek, which runs as the user, away from
 * its windows. Where the level cannot be read (before Vista there is none),
 * the answer is yes, and TarvekAllowCloseMessage finds nothing to change. */
static inline BOOL TarvekDetail_AboveMediumIntegrity(void) {
  union {
    TOKEN_MANDATORY_LABEL label;
    BYTE bytes[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  } level;
  HANDLE token;
  DWORD size = 0;
  BOOL read;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return TRUE;
  read = GetTokenInformation(token, TokenIntegrityLevel, &level, sizeof level, &size);
  CloseHandle(token);
  if (!read) return TRUE;
  return *GetSidSubAuthority(level.label.Label.Sid,
                             TARVEK_DETAIL_CAST(DWORD, *GetSidSubAuthorityCount(level.label.Label.Sid) - 1)) >
         SECURITY_MANDATORY_MEDIUM_RID;
}

/* Lets the close message through Windows' message filter to window, which a
 * program above medium integrity (elevated) needs: without it Tarvek's
 * broadcast never arrives. At medium integrity or below it changes nothing,
 * so that no process of lower integrity gains a way in. The filter calls are
 * looked up at run time (ChangeWindowMessageFilterEx from Windows 7,
 * ChangeWindowMessageFilter for the whole process on Vista; before Vista
 * there is no filter). TARVEK_E_SYSTEM when the filter refused. */
static inline TarvekResult TarvekAllowCloseMessage(HWND window, UINT closeMessage) {
  typedef BOOL(WINAPI * FilterForWindow)(HWND, UINT, DWORD, void*);
  typedef BOOL(WINAPI * FilterForProcess)(UINT, DWORD);
  HMODULE user32;
  FARPROC found;
  if (window == TARVEK_DETAIL_NULL || closeMessage == 0) return TARVEK_E_INVALID_ARGUMENT;
  if (!TarvekDetail_AboveMediumIntegrity()) return TARVEK_OK;
  user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == TARVEK_DETAIL_NULL) return TARVEK_E_SYSTEM;
  /* Through void (*)(void), the type that stands for any function. */
  found = GetProcAddress(user32, "ChangeWindowMessageFilterEx");
  if (found != TARVEK_DETAIL_NULL) {
    FilterForWindow allow =
        TARVEK_DETAIL_FUNCTION_CAST(FilterForWindow, TARVEK_DETAIL_FUNCTION_CAST(void (*)(void), found));
    return allow(window, closeMessage, 1 /* MSGFLT_ALLOW */, TARVEK_DETAIL_NULL) ? TARVEK_OK
                                                                                 : TARVEK_E_SYSTEM;
  }
  found = GetProcAddress(user32, "ChangeWindowMessageFilter");
  if (found != TARVEK_DETAIL_NULL) {
    FilterForProcess allow =
        TARVEK_DETAIL_FUNCTION_CAST(FilterForProcess, TARVEK_DETAIL_FUNCTION_CAST(void (*)(void), found));
    return allow(closeMessage, 1 /* MSGFLT_ADD */) ? TARVEK_OK : TARVEK_E_SYSTEM;
  }
  return TARVEK_OK;
}

#endif /* _WIN32 */

/* ---- 3. Starting Tarvek -------------------------------------------------- */

typedef enum TarvekMode {
  TARVEK_RUN_SETUP = 1,   /* "wait": run the target as a setup, wait for it and report its outcome */
  TARVEK_OPEN_PROGRAM = 2 /* "open": open the target (say, the program again) and close */
} TarvekMode;

typedef struct TarvekLaunch {
  TarvekMode mode;
  const wchar_t* mutexName;        /* the program's single-instance mutex */
  const wchar_t* closeMessageName; /* null: Tarvek sends no close message ("*") */
  const wchar_t* target;           /* the setup or program, with its full path */
  const wchar_t* const* arguments; /* argumentCount arguments for the target; null when none */
  size_t argumentCount;
  const wchar_t* tarvekPath; /* null: Tarvek.exe in the folder of this process's exe */
  DWORD flags;               /* 0, or TARVEK_START_IN_PLACE */
} TarvekLaunch;

/* TarvekLaunch.flags: start Tarvek.exe where it is, not from a copy of its
 * own (see TarvekStart). A setup can then not replace that Tarvek.exe. */
#define TARVEK_START_IN_PLACE 1u

/* What a refusal or a failure of TarvekStart is about. */
typedef enum TarvekItem {
  TARVEK_ITEM_NONE = 0, /* the call, or a whole command line */
  TARVEK_ITEM_MUTEX_NAME,
  TARVEK_ITEM_CLOSE_MESSAGE_NAME,
  TARVEK_ITEM_TARGET,
  TARVEK_ITEM_ARGUMENT, /* arguments[argument] */
  TARVEK_ITEM_TARVEK    /* Tarvek.exe: finding, copying or starting it */
} TarvekItem;

typedef struct TarvekFault {
  TarvekItem item;
  size_t argument;   /* the index, for TARVEK_ITEM_ARGUMENT */
  DWORD systemError; /* the system's code, for TARVEK_E_SYSTEM */
} TarvekFault;

/* How Tarvek reads its command line: white space (any character of code 1
 * to 32) separates, a double quote opens a stretch to the next one, and
 * there are no escapes. No argument can hold a double quote, and an empty
 * one cannot be written. */
static inline BOOL TarvekDetail_HasBlank(const wchar_t* text) {
  for (; *text != L'\0'; ++text)
    if (*text <= L' ') return TRUE;
  return FALSE;
}

/* How Tarvek hands an argument on: in double quotes where it holds white
 * space or one of & | < > ^ (which cmd.exe would act on), and for a batch
 * file also , ; = (where cmd.exe splits its arguments), else bare. */
static inline BOOL TarvekDetail_HandedOnQuoted(const wchar_t* text, BOOL batchFile) {
  for (; *text != L'\0'; ++text) {
    if (*text <= L' ' || *text == L'&' || *text == L'|' || *text == L'<' || *text == L'>' || *text == L'^')
      return TRUE;
    if (batchFile && (*text == L',' || *text == L';' || *text == L'=')) return TRUE;
  }
  return FALSE;
}

/* Whether the shell runs the target through cmd.exe, as Tarvek tells it: by
 * its extension, .bat or .cmd in any case. */
static inline BOOL TarvekDetail_IsBatchFile(const wchar_t* path) {
  size_t n = 0;
  wchar_t e[3];
  int i;
  while (path[n] != L'\0') ++n;
  if (n < 4 || path[n - 4] != L'.') return FALSE;
  for (i = 0; i < 3; ++i) {
    wchar_t c = path[n - 3 + TARVEK_DETAIL_CAST(size_t, i)];
    e[i] = c >= L'A' && c <= L'Z' ? TARVEK_DETAIL_CAST(wchar_t, c - L'A' + L'a') : c;
  }
  return (e[0] == L'b' && e[1] == L'a' && e[2] == L't') || (e[0] == L'c' && e[1] == L'm' && e[2] == L'd');
}

/* What cmd.exe, which runs a batch file, cannot be kept from changing: it
 * expands %NAME% even in quotes, drops a CR and ends the line at an LF. */
static inline BOOL TarvekDetail_ChangedForBatchFile(const wchar_t* text) {
  for (; *text != L'\0'; ++text)
    if (*text == L'%' || *text == L'\r' || *text == L'\n') return TRUE;
  return FALSE;
}

/* The bytes of units UTF-16 units of text in the ANSI code page of this
 * process, best fit included, as programs built for it read them; their
 * count, 0 when the conversion fails. */
static inline int TarvekDetail_ToAnsi(const wchar_t* text, int units, char* bytes, int size) {
#ifdef _WIN32
  return WideCharToMultiByte(CP_ACP, 0, text, units, bytes, size, TARVEK_DETAIL_NULL, TARVEK_DETAIL_NULL);
#else
  return TarvekHost_ToAnsi(text, units, bytes, size);
#endif
}

/* Whether the ANSI code page turns a character of text into one that changes
 * how a command line is read: a program built for it (GetCommandLineA, the
 * C run-time's main) gets U+FF02 as a real quote under code page 1252, and
 * U+00A5 as a backslash under 932. The system's own conversion decides,
 * character by character; a two-byte character is one the code page holds,
 * and one it lacks altogether becomes "?". */
static inline BOOL TarvekDetail_HasBestFit(const wchar_t* text) {
  while (*text != L'\0') {
    int units = text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF ? 2 : 1;
    if (text[0] >= 0x80) {
      char bytes[8];
      unsigned char b;
      int n = TarvekDetail_ToAnsi(text, units, bytes, TARVEK_DETAIL_CAST(int, sizeof bytes));
      if (n == 1) {
        b = TARVEK_DETAIL_CAST(unsigned char, bytes[0]);
        if (b <= ' ' || b == '"' || b == '\\' || b == '&' || b == '|' || b == '<' || b == '>' || b == '^')
          return TRUE;
      }
    }
    text += units;
  }
  return FALSE;
}

static inline size_t TarvekDetail_Length(const wchar_t* text) {
  size_t n = 0;
  while (text[n] != L'\0') ++n;
  return n;
}

/* An item Tarvek can carry on its own command line: not empty, no quote. */
static inline TarvekResult TarvekDetail_CheckItem(const wchar_t* text) {
  const wchar_t* c;
  if (text[0] == L'\0') return TARVEK_E_EMPTY;
  for (c = text; *c != L'\0'; ++c)
    if (*c == L'"') return TARVEK_E_DOUBLE_QUOTE;
  return TARVEK_OK;
}

/* "scheme://...", as Tarvek tells a URL from a path: a scheme of two or more
 * letters, digits, "+", "-" or ".", beginning with a letter. */
static inline BOOL TarvekDetail_IsUrl(const wchar_t* text) {
  size_t i;
  if (!((text[0] >= L'a' && text[0] <= L'z') || (text[0] >= L'A' && text[0] <= L'Z'))) return FALSE;
  for (i = 1; text[i] != L'\0'; ++i) {
    wchar_t c = text[i];
    if (c == L':') return i >= 2 && text[i + 1] == L'/' && text[i + 2] == L'/';
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'+' ||
          c == L'-' || c == L'.'))
      return FALSE;
  }
  return FALSE;
}

/* The system's limit for a command line, its closing NUL included. */
#define TARVEK_DETAIL_MAX_COMMAND_LINE 32767u

/* Where the arguments come from: the C array of TarvekLaunch, or the C++
 * layer's array of strings. */
typedef const wchar_t* (*TarvekDetail_ArgumentAt)(const void* arguments, size_t index);

static inline const wchar_t* TarvekDetail_CArgument(const void* arguments, size_t index) {
  return TARVEK_DETAIL_CAST(const wchar_t* const*, arguments)[index];
}

/* A command line being written, or only measured while text is null. */
typedef struct TarvekDetail_Line {
  wchar_t* text;
  size_t length;
} TarvekDetail_Line;

static inline void TarvekDetail_Put(TarvekDetail_Line* line, const wchar_t* text, BOOL quoted) {
  if (quoted) {
    if (line->text != TARVEK_DETAIL_NULL) line->text[line->length] = L'"';
    ++line->length;
  }
  for (; *text != L'\0'; ++text) {
    if (line->text != TARVEK_DETAIL_NULL) line->text[line->length] = *text;
    ++line->length;
  }
  if (quoted) {
    if (line->text != TARVEK_DETAIL_NULL) line->text[line->length] = L'"';
    ++line->length;
  }
}

/* One item after the ones before it: a blank, then the item, quoted where
 * Tarvek would split it. */
static inline void TarvekDetail_PutItem(TarvekDetail_Line* line, const wchar_t* text) {
  TarvekDetail_Put(line, L" ", FALSE);
  TarvekDetail_Put(line, text, TarvekDetail_HasBlank(text));
}

static inline void TarvekDetail_PutLine(TarvekDetail_Line* line, const TarvekLaunch* launch,
                                        const wchar_t* tarvek, TarvekDetail_ArgumentAt at,
                                        const void* arguments) {
  size_t i;
  TarvekDetail_Put(line, tarvek, TRUE);
  TarvekDetail_PutItem(line, launch->mode == TARVEK_RUN_SETUP ? L"wait" : L"open");
  TarvekDetail_PutItem(line, launch->mutexName);
  TarvekDetail_PutItem(line,
                       launch->closeMessageName != TARVEK_DETAIL_NULL ? launch->closeMessageName : L"*");
  TarvekDetail_PutItem(line, launch->target);
  for (i = 0; i < launch->argumentCount; ++i) TarvekDetail_PutItem(line, at(arguments, i));
}

static inline TarvekResult TarvekDetail_Refuse(TarvekFault* fault, TarvekResult result, TarvekItem item,
                                               size_t argument) {
  if (fault != TARVEK_DETAIL_NULL) {
    fault->item = item;
    fault->argument = argument;
  }
  return result;
}

/* The checks of TarvekStart that need no system call, in the order the
 * items stand on the command line. */
static inline TarvekResult TarvekDetail_CheckLaunch(const TarvekLaunch* launch, TarvekDetail_ArgumentAt at,
                                                    const void* arguments, TarvekFault* fault) {
  TarvekResult r;
  size_t i, handedOn;
  BOOL batchFile;
  if ((launch->mode != TARVEK_RUN_SETUP && launch->mode != TARVEK_OPEN_PROGRAM) ||
      (launch->flags & ~TARVEK_DETAIL_CAST(DWORD, TARVEK_START_IN_PLACE)) != 0)
    return TarvekDetail_Refuse(fault, TARVEK_E_INVALID_ARGUMENT, TARVEK_ITEM_NONE, 0);
  if (launch->mutexName == TARVEK_DETAIL_NULL)
    return TarvekDetail_Refuse(fault, TARVEK_E_INVALID_ARGUMENT, TARVEK_ITEM_MUTEX_NAME, 0);
  if ((r = TarvekDetail_CheckItem(launch->mutexName)) != TARVEK_OK ||
      (r = TarvekDetail_CheckMutexName(launch->mutexName)) != TARVEK_OK)
    return TarvekDetail_Refuse(fault, r, TARVEK_ITEM_MUTEX_NAME, 0);
  if (launch->closeMessageName != TARVEK_DETAIL_NULL &&
      (r = TarvekDetail_CheckItem(launch->closeMessageName)) != TARVEK_OK)
    return TarvekDetail_Refuse(fault, r, TARVEK_ITEM_CLOSE_MESSAGE_NAME, 0);
  if (launch->target == TARVEK_DETAIL_NULL)
    return TarvekDetail_Refuse(fault, TARVEK_E_INVALID_ARGUMENT, TARVEK_ITEM_TARGET, 0);
  if ((r = TarvekDetail_CheckItem(launch->target)) != TARVEK_OK)
    return TarvekDetail_Refuse(fault, r, TARVEK_ITEM_TARGET, 0);
  /* The target is argument 0 of its own command line. */
  if (TarvekDetail_HasBestFit(launch->target))
    return TarvekDetail_Refuse(fault, TARVEK_E_BEST_FIT, TARVEK_ITEM_TARGET, 0);
  batchFile = TarvekDetail_IsBatchFile(launch->target);
  if (batchFile && TarvekDetail_ChangedForBatchFile(launch->target))
    return TarvekDetail_Refuse(fault, TARVEK_E_BATCH_FILE, TARVEK_ITEM_TARGET, 0);
  /* Tarvek refuses these before the shell, which would overflow. */
  handedOn = TarvekDetail_Length(launch->target);
  if (TarvekDetail_IsUrl(launch->target) ? handedOn > 2083 : handedOn >= MAX_PATH)
    return TarvekDetail_Refuse(fault, TARVEK_E_PATH_TOO_LONG, TARVEK_ITEM_TARGET, 0);
  if (launch->argumentCount != 0 && arguments == TARVEK_DETAIL_NULL)
    return TarvekDetail_Refuse(fault, TARVEK_E_INVALID_ARGUMENT, TARVEK_ITEM_ARGUMENT, 0);
  /* The target's command line as Tarvek hands it on: the quoted path, then
   * each argument and a blank. */
  handedOn += 3;
  for (i = 0; i < launch->argumentCount; ++i) {
    const wchar_t* argument = at(arguments, i);
    BOOL quoted;
    size_t n;
    if (argument == TARVEK_DETAIL_NULL)
      return TarvekDetail_Refuse(fault, TARVEK_E_INVALID_ARGUMENT, TARVEK_ITEM_ARGUMENT, i);
    if ((r = TarvekDetail_CheckItem(argument)) != TARVEK_OK)
      return TarvekDetail_Refuse(fault, r, TARVEK_ITEM_ARGUMENT, i);
    if (TarvekDetail_HasBestFit(argument))
      return TarvekDetail_Refuse(fault, TARVEK_E_BEST_FIT, TARVEK_ITEM_ARGUMENT, i);
    if (batchFile && TarvekDetail_ChangedForBatchFile(argument))
      return TarvekDetail_Refuse(fault, TARVEK_E_BATCH_FILE, TARVEK_ITEM_ARGUMENT, i);
    quoted = TarvekDetail_HandedOnQuoted(argument, batchFile);
    n = TarvekDetail_Length(argument);
    /* By the Microsoft rules, which most programs split by, backslashes
     * before a double quote escape it: the closing quote would be taken as
     * text, and the argument merged with the next one. */
    if (quoted && argument[n - 1] == L'\\')
      return TarvekDetail_Refuse(fault, TARVEK_E_TRAILING_BACKSLASH, TARVEK_ITEM_ARGUMENT, i);
    handedOn += n + (quoted ? 3 : 1);
  }
  if (handedOn + 1 > TARVEK_DETAIL_MAX_COMMAND_LINE)
    return TarvekDetail_Refuse(fault, TARVEK_E_PARAMETERS_TOO_LONG, TARVEK_ITEM_NONE, 0);
  return TARVEK_OK;
}

/* Measures Tarvek's command line into line (its text null, to be written
 * next by TarvekDetail_PutLine into line->length + 1 characters), and
 * refuses one that the system would not take. */
static inline TarvekResult TarvekDetail_MeasureLine(TarvekDetail_Line* line, const TarvekLaunch* launch,
                                                    const wchar_t* tarvek, TarvekDetail_ArgumentAt at,
                                                    const void* arguments, TarvekFault* fault) {
  line->text = TARVEK_DETAIL_NULL;
  line->length = 0;
  TarvekDetail_PutLine(line, launch, tarvek, at, arguments);
  if (line->length + 1 > TARVEK_DETAIL_MAX_COMMAND_LINE)
    return TarvekDetail_Refuse(fault, TARVEK_E_COMMAND_LINE_TOO_LONG, TARVEK_ITEM_NONE, 0);
  return TARVEK_OK;
}

#ifdef _WIN32

static inline TarvekResult TarvekDetail_Failed(TarvekFault* fault, TarvekItem item, DWORD error) {
  if (fault != TARVEK_DETAIL_NULL) {
    fault->item = item;
    fault->systemError = error;
  }
  SetLastError(error);
  return TARVEK_E_SYSTEM;
}

/* Keeps the thread's last error across the steps that clean up after a failure. */
static inline void TarvekDetail_HeapFree(void* memory) {
  DWORD error = GetLastError();
  if (memory != TARVEK_DETAIL_NULL) HeapFree(GetProcessHeap(), 0, memory);
  SetLastError(error);
}

static inline wchar_t* TarvekDetail_Alloc(size_t characters) {
  wchar_t* memory =
      TARVEK_DETAIL_CAST(wchar_t*, HeapAlloc(GetProcessHeap(), 0, characters * sizeof(wchar_t)));
  if (memory == TARVEK_DETAIL_NULL) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

/* Tarvek.exe in the folder of this process's exe, in memory from the process
 * heap (HeapFree); null with the thread's last error set when it fails. */
static inline wchar_t* TarvekDetail_TarvekBeside(void) {
  static const wchar_t name[] = L"Tarvek.exe";
  DWORD capacity = MAX_PATH;
  for (;;) {
    DWORD n, folder;
    wchar_t* path = TarvekDetail_Alloc(capacity + sizeof name / sizeof name[0]);
    if (path == TARVEK_DETAIL_NULL) return TARVEK_DETAIL_NULL;
    n = GetModuleFileNameW(TARVEK_DETAIL_NULL, path, capacity);
    if (n == 0) {
      TarvekDetail_HeapFree(path);
      return TARVEK_DETAIL_NULL;
    }
    if (n < capacity) {
      for (folder = n; folder > 0 && path[folder - 1] != L'\\'; --folder) {
      }
      if (folder == 0) {
        /* No folder: a bare name would be looked for in the current one. */
        TarvekDetail_HeapFree(path);
        SetLastError(ERROR_BAD_PATHNAME);
        return TARVEK_DETAIL_NULL;
      }
      for (n = 0; n < sizeof name / sizeof name[0]; ++n) path[folder + n] = name[n];
      return path;
    }
    /* Cut short: a longer buffer, up to the longest path there is. */
    TarvekDetail_HeapFree(path);
    if (capacity >= 32768) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return TARVEK_DETAIL_NULL;
    }
    capacity *= 2;
  }
}

static inline void TarvekDetail_Zero(void* memory, size_t size) {
  unsigned char* bytes = TARVEK_DETAIL_CAST(unsigned char*, memory);
  while (size-- > 0) *bytes++ = 0;
}

/* ---- The copy that Tarvek runs from ---- */

/* Where Tarvek runs from: a file of the program's own folder cannot be
 * replaced while it runs (a setup keeps the old one, mostly without a word),
 * so Tarvek runs from a copy in a folder of its own in the user's temporary
 * folder, <temp>\Tarvek-<32 hexadecimal digits>\<Tarvek's file name>. The
 * digits come from the system's random source, so that no other program
 * can know the name beforehand, and CreateDirectoryW makes the folder new or
 * fails: a name that is taken is never used. */
#define TARVEK_DETAIL_COPY_PREFIX L"Tarvek-"
#define TARVEK_DETAIL_COPY_DIGITS 32u
#define TARVEK_DETAIL_COPY_ATTEMPTS 8

/* Whether name is one the header gives a copy's folder: the prefix and 32
 * digits as TarvekDetail_RandomDigits writes them (0-9, A-F). */
static inline BOOL TarvekDetail_IsCopyFolderName(const wchar_t* name) {
  size_t i, n = TarvekDetail_Prefix(name, TARVEK_DETAIL_COPY_PREFIX);
  if (n == 0) return FALSE;
  for (i = 0; i < TARVEK_DETAIL_COPY_DIGITS; ++i) {
    wchar_t c = name[n + i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return FALSE;
  }
  return name[n + TARVEK_DETAIL_COPY_DIGITS] == L'\0';
}

/* 32 hexadecimal digits from the system's random source (RtlGenRandom, which
 * advapi32 exports as SystemFunction036) into digits; FALSE with the last
 * error set when it gives none. */
static inline BOOL TarvekDetail_RandomDigits(wchar_t* digits) {
  typedef BOOLEAN(WINAPI * GenRandom)(void*, ULONG);
  static const wchar_t hex[] = L"0123456789ABCDEF";
  unsigned char bytes[TARVEK_DETAIL_COPY_DIGITS / 2];
  HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll"), loaded = TARVEK_DETAIL_NULL;
  FARPROC found;
  BOOL ok = FALSE;
  size_t i;
  /* One of the system's known DLLs, which load from the system folder only. */
  if (advapi32 == TARVEK_DETAIL_NULL) advapi32 = loaded = LoadLibraryW(L"advapi32.dll");
  if (advapi32 == TARVEK_DETAIL_NULL) return FALSE;
  found = GetProcAddress(advapi32, "SystemFunction036");
  if (found != TARVEK_DETAIL_NULL) {
    GenRandom generate =
        TARVEK_DETAIL_FUNCTION_CAST(GenRandom, TARVEK_DETAIL_FUNCTION_CAST(void (*)(void), found));
    ok = generate(bytes, TARVEK_DETAIL_CAST(ULONG, sizeof bytes)) != 0;
    if (!ok) SetLastError(ERROR_GEN_FAILURE);
  }
  if (loaded != TARVEK_DETAIL_NULL) {
    DWORD error = GetLastError();
    FreeLibrary(loaded);
    SetLastError(error);
  }
  if (!ok) return FALSE;
  for (i = 0; i < sizeof bytes; ++i) {
    digits[2 * i] = hex[bytes[i] >> 4];
    digits[2 * i + 1] = hex[bytes[i] & 15u];
  }
  return TRUE;
}

/* Opens path itself, never what a junction or a link there leads to; null
 * when it cannot be opened or is not a folder of its own. */
static inline HANDLE TarvekDetail_OpenFolder(const wchar_t* path, DWORD access, DWORD share) {
  BY_HANDLE_FILE_INFORMATION info;
  HANDLE folder = CreateFileW(path, access, share, TARVEK_DETAIL_NULL, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, TARVEK_DETAIL_NULL);
  if (folder == INVALID_HANDLE_VALUE) return TARVEK_DETAIL_NULL;
  if (!GetFileInformationByHandle(folder, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(folder);
    SetLastError(ERROR_DIRECTORY);
    return TARVEK_DETAIL_NULL;
  }
  return folder;
}

/* Writes folder, a backslash and name into path, which has room for them. */
static inline void TarvekDetail_Join(wchar_t* path, const wchar_t* folder, size_t folderLength,
                                     const wchar_t* name) {
  size_t i, n = TarvekDetail_Length(name);
  for (i = 0; i < folderLength; ++i) path[i] = folder[i];
  path[folderLength] = L'\\';
  for (i = 0; i <= n; ++i) path[folderLength + 1 + i] = name[i];
}

/* Whether a name of n characters ends in ".exe", in any case. */
static inline BOOL TarvekDetail_IsExeName(const wchar_t* name, size_t n) {
  return n > 4 && name[n - 4] == L'.' && (name[n - 3] | 0x20) == L'e' && (name[n - 2] | 0x20) == L'x' &&
         (name[n - 1] | 0x20) == L'e';
}

/* Removes the copy's folder at folder (length characters) when its copy no
 * longer runs, and when it holds nothing but what the header puts there: one
 * .exe file. A start still making its copy holds the folder open so that
 * this cannot take it; a copy that runs cannot be deleted. The folder is
 * read through the handle that keeps such a start out meanwhile. */
static inline void TarvekDetail_RemoveEnded(const wchar_t* folder, size_t length) {
  union {
    FILE_ID_BOTH_DIR_INFO entry;
    unsigned char bytes[4096];
  } list;
  FILE_INFO_BY_HANDLE_CLASS next = FileIdBothDirectoryRestartInfo;
  HANDLE probe;
  wchar_t* path = TarvekDetail_Alloc(length + 2 + MAX_PATH);
  size_t files = 0;
  BOOL plain = TRUE;
  if (path == TARVEK_DETAIL_NULL) return;
  probe = TarvekDetail_OpenFolder(folder, DELETE | FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (probe == TARVEK_DETAIL_NULL) {
    HeapFree(GetProcessHeap(), 0, path);
    return;
  }
  while (plain && GetFileInformationByHandleEx(probe, next, &list, sizeof list)) {
    const unsigned char* at = list.bytes;
    next = FileIdBothDirectoryInfo;
    for (;;) {
      const FILE_ID_BOTH_DIR_INFO* entry =
          TARVEK_DETAIL_CAST(const FILE_ID_BOTH_DIR_INFO*, TARVEK_DETAIL_CAST(const void*, at));
      const wchar_t* name = entry->FileName;
      size_t n = entry->FileNameLength / sizeof(wchar_t), i;
      if (!(name[0] == L'.' && (n == 1 || (n == 2 && name[1] == L'.')))) {
        if (++files > 1 || n >= MAX_PATH || !TarvekDetail_IsExeName(name, n) ||
            (entry->FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
          plain = FALSE;
          break;
        }
        for (i = 0; i < length; ++i) path[i] = folder[i];
        path[length] = L'\\';
        for (i = 0; i < n; ++i) path[length + 1 + i] = name[i];
        path[length + 1 + n] = L'\0';
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  /* The end of the list, and not a failure to read it. */
  if (plain && GetLastError() != ERROR_NO_MORE_FILES) plain = FALSE;
  /* An empty folder is one whose start failed half-way and could not
   * remove it. */
  if (plain && (files == 0 || DeleteFileW(path))) {
    CloseHandle(probe);
    probe = TARVEK_DETAIL_NULL;
    RemoveDirectoryW(folder);
  }
  if (probe != TARVEK_DETAIL_NULL) CloseHandle(probe);
  HeapFree(GetProcessHeap(), 0, path);
}

/* Removes the copies' folders of temp (length characters, with its closing
 * backslash) whose copies have ended; skips what it cannot remove. */
static inline void TarvekDetail_RemoveEndedCopies(const wchar_t* temp, size_t length) {
  WIN32_FIND_DATAW entry;
  HANDLE search;
  size_t n = TarvekDetail_Length(TARVEK_DETAIL_COPY_PREFIX), i;
  wchar_t* path = TarvekDetail_Alloc(length + MAX_PATH + 1);
  if (path == TARVEK_DETAIL_NULL) return;
  for (i = 0; i < length; ++i) path[i] = temp[i];
  for (i = 0; i < n; ++i) path[length + i] = TARVEK_DETAIL_COPY_PREFIX[i];
  path[length + n] = L'*';
  path[length + n + 1] = L'\0';
  search = FindFirstFileW(path, &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      /* Never a junction or a link: what it leads to is not the header's. */
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
          (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
          !TarvekDetail_IsCopyFolderName(entry.cFileName))
        continue;
      for (i = 0; i <= n + TARVEK_DETAIL_COPY_DIGITS; ++i) path[length + i] = entry.cFileName[i];
      TarvekDetail_RemoveEnded(path, length + n + TARVEK_DETAIL_COPY_DIGITS);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  HeapFree(GetProcessHeap(), 0, path);
}

/* A copy of Tarvek.exe being made and started. */
typedef struct TarvekDetail_Copy {
  wchar_t* path; /* the copy; path[0, folderLength) is its folder */
  size_t folderLength;
  HANDLE guard; /* the folder, held open until Tarvek has started */
  BOOL copied;
} TarvekDetail_Copy;

/* Undoes what TarvekDetail_MakeCopy made; keeps the thread's last error. */
static inline void TarvekDetail_DropCopy(TarvekDetail_Copy* copy) {
  DWORD error = GetLastError();
  if (copy->copied) DeleteFileW(copy->path);
  if (copy->guard != TARVEK_DETAIL_NULL) CloseHandle(copy->guard);
  if (copy->path != TARVEK_DETAIL_NULL) {
    copy->path[copy->folderLength] = L'\0';
    if (copy->guard != TARVEK_DETAIL_NULL) RemoveDirectoryW(copy->path);
    HeapFree(GetProcessHeap(), 0, copy->path);
  }
  copy->path = TARVEK_DETAIL_NULL;
  copy->guard = TARVEK_DETAIL_NULL;
  copy->copied = FALSE;
  SetLastError(error);
}

/* Lets the started copy be: the folder is no longer held, and a later start
 * removes it once the copy has ended. */
static inline void TarvekDetail_KeepCopy(TarvekDetail_Copy* copy) {
  if (copy->path == TARVEK_DETAIL_NULL) return;
  CloseHandle(copy->guard);
  HeapFree(GetProcessHeap(), 0, copy->path);
  copy->path = TARVEK_DETAIL_NULL;
  copy->guard = TARVEK_DETAIL_NULL;
}

/* Copies tarvek into a new folder of the user's temporary folder, after
 * removing the folders of copies that have ended; FALSE with the last error
 * set, and nothing left, when it cannot. */
static inline BOOL TarvekDetail_MakeCopy(const wchar_t* tarvek, TarvekDetail_Copy* copy) {
  wchar_t temp[MAX_PATH + 2];
  const wchar_t* name = tarvek;
  const wchar_t* c;
  DWORD length, attributes;
  size_t prefix = TarvekDetail_Length(TARVEK_DETAIL_COPY_PREFIX), i;
  int attempt;
  copy->path = TARVEK_DETAIL_NULL;
  copy->guard = TARVEK_DETAIL_NULL;
  copy->copied = FALSE;
  for (c = tarvek; *c != L'\0'; ++c)
    if (*c == L'\\' || *c == L'/' || *c == L':') name = c + 1;
  if (name[0] == L'\0') {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  length = GetTempPathW(MAX_PATH + 2, temp);
  if (length == 0) return FALSE;
  if (length > MAX_PATH + 1) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  TarvekDetail_RemoveEndedCopies(temp, length);
  copy->folderLength = length + prefix + TARVEK_DETAIL_COPY_DIGITS;
  copy->path = TarvekDetail_Alloc(copy->folderLength + 2 + TarvekDetail_Length(name));
  if (copy->path == TARVEK_DETAIL_NULL) return FALSE;
  for (i = 0; i < length; ++i) copy->path[i] = temp[i];
  for (i = 0; i < prefix; ++i) copy->path[length + i] = TARVEK_DETAIL_COPY_PREFIX[i];
  copy->path[copy->folderLength] = L'\0';
  for (attempt = 0; copy->guard == TARVEK_DETAIL_NULL; ++attempt) {
    if (attempt == TARVEK_DETAIL_COPY_ATTEMPTS || !TarvekDetail_RandomDigits(copy->path + length + prefix)) {
      if (attempt == TARVEK_DETAIL_COPY_ATTEMPTS) SetLastError(ERROR_ALREADY_EXISTS);
      TarvekDetail_DropCopy(copy);
      return FALSE;
    }
    if (!CreateDirectoryW(copy->path, TARVEK_DETAIL_NULL)) {
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      TarvekDetail_DropCopy(copy);
      return FALSE;
    }
    /* Held without FILE_SHARE_DELETE until Tarvek runs: another start's
     * clean-up cannot take it meanwhile. Where one took it already, or
     * holds it to look, a fresh name. */
    copy->guard =
        TarvekDetail_OpenFolder(copy->path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (copy->guard == TARVEK_DETAIL_NULL) RemoveDirectoryW(copy->path);
  }
  TarvekDetail_Join(copy->path, copy->path, copy->folderLength, name);
  if (!CopyFileW(tarvek, copy->path, TRUE)) {
    TarvekDetail_DropCopy(copy);
    return FALSE;
  }
  copy->copied = TRUE;
  /* A read-only copy (of a read-only Tarvek.exe) could not be cleaned up. */
  attributes = GetFileAttributesW(copy->path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(copy->path, attributes & ~TARVEK_DETAIL_CAST(DWORD, FILE_ATTRIBUTE_READONLY));
  return TRUE;
}

/* Whether path names its file from the root: "C:\...", "\\server\...". */
static inline BOOL TarvekDetail_IsWhole(const wchar_t* path) {
  if ((path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/')) return TRUE;
  return path[0] != L'\0' && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

/* The copy starts in the system folder, not the caller's current one, which
 * Tarvek reads a relative target from: such a target (a file that is there,
 * as Tarvek takes it) made whole here, in memory from the heap; null where it
 * stays as given, or with the last error set on failure (*failed). */
static inline wchar_t* TarvekDetail_WholeTarget(const wchar_t* target, BOOL* failed) {
  const wchar_t* c;
  wchar_t* whole;
  DWORD size, n;
  *failed = FALSE;
  if (TarvekDetail_IsWhole(target) || GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES)
    return TARVEK_DETAIL_NULL;
  for (c = target; *c != L'\0'; ++c)
    if (c[0] == L':' && c[1] == L'/' && c[2] == L'/') return TARVEK_DETAIL_NULL;
  size = GetFullPathNameW(target, 0, TARVEK_DETAIL_NULL, TARVEK_DETAIL_NULL);
  whole = size == 0 ? TARVEK_DETAIL_NULL : TarvekDetail_Alloc(size);
  n = whole == TARVEK_DETAIL_NULL ? 0 : GetFullPathNameW(target, size, whole, TARVEK_DETAIL_NULL);
  if (n == 0 || n >= size) {
    if (n >= size) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    TarvekDetail_HeapFree(whole);
    *failed = TRUE;
    return TARVEK_DETAIL_NULL;
  }
  return whole;
}

/* TarvekStart with the arguments read through at (the C++ layer's way in). */
static inline TarvekResult TarvekDetail_Start(const TarvekLaunch* launch, TarvekDetail_ArgumentAt at,
                                              const void* arguments, HANDLE* process, TarvekFault* fault) {
  TarvekResult r;
  TarvekDetail_Line line;
  TarvekLaunch made;
  TarvekDetail_Copy copy;
  wchar_t* found = TARVEK_DETAIL_NULL;
  wchar_t* whole = TARVEK_DETAIL_NULL;
  wchar_t system[MAX_PATH];
  const wchar_t* tarvek;
  const wchar_t* folder = TARVEK_DETAIL_NULL;
  STARTUPINFOW startup;
  PROCESS_INFORMATION started;
  BOOL ok, failed, inPlace;
  DWORD error;
  UINT n;
  if (process != TARVEK_DETAIL_NULL) *process = TARVEK_DETAIL_NULL;
  if (fault != TARVEK_DETAIL_NULL) {
    fault->item = TARVEK_ITEM_NONE;
    fault->argument = 0;
    fault->systemError = 0;
  }
  if (launch == TARVEK_DETAIL_NULL) return TARVEK_E_INVALID_ARGUMENT;
  if ((r = TarvekDetail_CheckLaunch(launch, at, arguments, fault)) != TARVEK_OK) return r;
  /* Tarvek registers the mutex name as a window message too, and refuses
   * the names the system will not take (256 characters or more, "#0",
   * "#49152"): asked here, the system answers as it will answer Tarvek. */
  if (RegisterWindowMessageW(launch->mutexName) == 0)
    return TarvekDetail_Refuse(fault, TARVEK_E_MUTEX_NAME, TARVEK_ITEM_MUTEX_NAME, 0);
  inPlace = (launch->flags & TARVEK_START_IN_PLACE) != 0;
  if (!inPlace) {
    whole = TarvekDetail_WholeTarget(launch->target, &failed);
    if (failed) return TarvekDetail_Failed(fault, TARVEK_ITEM_TARGET, GetLastError());
    if (whole != TARVEK_DETAIL_NULL) {
      made = *launch;
      made.target = whole;
      launch = &made;
      if ((r = TarvekDetail_CheckLaunch(launch, at, arguments, fault)) != TARVEK_OK) {
        TarvekDetail_HeapFree(whole);
        return r;
      }
    }
  }

  tarvek = launch->tarvekPath;
  if (tarvek == TARVEK_DETAIL_NULL) {
    found = TarvekDetail_TarvekBeside();
    if (found == TARVEK_DETAIL_NULL) {
      TarvekDetail_HeapFree(whole);
      return TarvekDetail_Failed(fault, TARVEK_ITEM_TARVEK, GetLastError());
    }
    tarvek = found;
  } else if ((r = TarvekDetail_CheckItem(tarvek)) != TARVEK_OK) {
    TarvekDetail_HeapFree(whole);
    return TarvekDetail_Refuse(fault, r, TARVEK_ITEM_TARVEK, 0);
  }
  copy.path = TARVEK_DETAIL_NULL;
  copy.guard = TARVEK_DETAIL_NULL;
  copy.copied = FALSE;
  if (!inPlace) {
    if (!TarvekDetail_MakeCopy(tarvek, &copy)) {
      error = GetLastError();
      TarvekDetail_HeapFree(found);
      TarvekDetail_HeapFree(whole);
      return TarvekDetail_Failed(fault, TARVEK_ITEM_TARVEK, error);
    }
    tarvek = copy.path;
    /* Not the caller's current folder, which is often the program's. */
    n = GetSystemDirectoryW(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folder = system;
  }

  line.text = TARVEK_DETAIL_NULL;
  if ((r = TarvekDetail_MeasureLine(&line, launch, tarvek, at, arguments, fault)) == TARVEK_OK) {
    line.text = TarvekDetail_Alloc(line.length + 1);
    if (line.text == TARVEK_DETAIL_NULL) r = TARVEK_E_SYSTEM;
  }
  if (r != TARVEK_OK) {
    TarvekDetail_DropCopy(&copy);
    TarvekDetail_HeapFree(found);
    TarvekDetail_HeapFree(whole);
    return r == TARVEK_E_SYSTEM ? TarvekDetail_Failed(fault, TARVEK_ITEM_NONE, ERROR_NOT_ENOUGH_MEMORY) : r;
  }
  line.length = 0;
  TarvekDetail_PutLine(&line, launch, tarvek, at, arguments);
  line.text[line.length] = L'\0';

  TarvekDetail_Zero(&startup, sizeof startup);
  startup.cb = sizeof startup;
  /* The path given as the program too, so that the system searches nowhere
   * and reads nothing else into the command line. */
  ok = CreateProcessW(tarvek, line.text, TARVEK_DETAIL_NULL, TARVEK_DETAIL_NULL, FALSE, 0, TARVEK_DETAIL_NULL,
                      folder, &startup, &started);
  error = GetLastError();
  if (ok)
    TarvekDetail_KeepCopy(&copy);
  else
    TarvekDetail_DropCopy(&copy);
  TarvekDetail_HeapFree(line.text);
  TarvekDetail_HeapFree(found);
  TarvekDetail_HeapFree(whole);
  if (!ok) return TarvekDetail_Failed(fault, TARVEK_ITEM_TARVEK, error);
  CloseHandle(started.hThread);
  if (process != TARVEK_DETAIL_NULL)
    *process = started.hProcess;
  else
    CloseHandle(started.hProcess);
  return TARVEK_OK;
}

/* Starts Tarvek for launch, without the shell: Tarvek waits until it owns
 * launch->mutexName (asking the program to close with the close message
 * once a second), then runs or opens launch->target with the arguments.
 *
 * The command line is built so that Tarvek's splitting gives back exactly
 * these items, and so that a program splitting by the Microsoft rules (the
 * C run-time's, CommandLineToArgvW), in UTF-16 or in the ANSI code page,
 * receives exactly these arguments, and a batch file each in %~1, %~2, ...
 * What cannot be carried so is refused, and nothing is started:
 *   TARVEK_E_EMPTY, TARVEK_E_DOUBLE_QUOTE  a name, the target or an argument
 *       that is empty or holds a double quote;
 *   TARVEK_E_TRAILING_BACKSLASH  an argument ending in a backslash that
 *       Tarvek hands on in quotes (it holds white space or & | < > ^),
 *       which such a program would read merged with the next argument:
 *       leave the backslash off (C:\Program Files\App);
 *   TARVEK_E_MUTEX_NAME  a mutex name with a backslash other than after
 *       "Global" or "Local" at its start (Tarvek's mutex would be in a folder
 *       of the system's namespace), or one the system will not register as
 *       a window message, which Tarvek refuses;
 *   TARVEK_E_PATH_TOO_LONG, TARVEK_E_PARAMETERS_TOO_LONG  what Tarvek
 *       refuses before the shell, once it has waited;
 *   TARVEK_E_COMMAND_LINE_TOO_LONG  Tarvek's own command line over the
 *       system's 32,767 characters;
 *   TARVEK_E_BEST_FIT  the target or an argument with a character that the
 *       ANSI code page turns into a double quote, a backslash, white space
 *       or & | < > ^ (U+FF02 under code page 1252, U+00A5 under 932),
 *       which a program that reads that code page would take for it;
 *   TARVEK_E_BATCH_FILE  with a target that is a batch file (.bat, .cmd),
 *       which cmd.exe runs: the target or an argument with a %, which it
 *       expands even in quotes, or with a CR or LF.
 * The first fault found, in the order of the command line, is reported, and
 * *fault (when given) names the item.
 *
 * Where Tarvek runs from: a setup cannot replace a Tarvek.exe that runs,
 * nor a folder that a process has open, so with launch->flags 0 TarvekStart
 * copies the Tarvek.exe it would start into a new folder of the user's
 * temporary folder, %TEMP%\Tarvek-<32 hexadecimal digits>\<its file name>,
 * named from the system's random source and made new (a name that is taken
 * is never used), and starts the copy, in the system folder as its current
 * one. A target given relative to the current folder is first made whole
 * against it, as Tarvek would. Before that, it removes the folders of
 * earlier copies that have ended (a copy that runs cannot be deleted); it
 * looks only at folders of exactly that name, never through a junction or a
 * link, and removes only the one file it puts there. A fault while copying
 * is TARVEK_E_SYSTEM with TARVEK_ITEM_TARVEK and the system's error, and
 * leaves nothing behind. With TARVEK_START_IN_PLACE it starts Tarvek.exe
 * where it is, in the caller's current folder; any other bit of flags is
 * TARVEK_E_INVALID_ARGUMENT.
 *
 * On TARVEK_OK, *process (when given) is Tarvek's process handle, the
 * caller's to close; with process null it is closed here. The call takes
 * its buffers from the process heap and frees them before it returns. */
static inline TarvekResult TarvekStart(const TarvekLaunch* launch, HANDLE* process, TarvekFault* fault) {
  return TarvekDetail_Start(
      launch, TarvekDetail_CArgument,
      launch != TARVEK_DETAIL_NULL ? TARVEK_DETAIL_CAST(const void*, launch->arguments) : TARVEK_DETAIL_NULL,
      process, fault);
}

#endif /* _WIN32 */

/* ---- C++ ------------------------------------------------------------------ */

#ifdef __cplusplus
namespace tarvek {

#ifdef _WIN32
/* The single-instance mutex, held from construction until destruction, on
 * the constructing thread. Result() says why it is not held. */
class SingleInstance {
 public:
  explicit SingleInstance(const wchar_t* mutexName, DWORD waitMs = TARVEK_HOLD_WAIT_MS) noexcept
      : fResult(TarvekHoldSingleInstance(mutexName, waitMs, &fMutex)) {}
  SingleInstance(SingleInstance&& other) noexcept : fMutex(other.fMutex), fResult(other.fResult) {
    other.fMutex = nullptr;
  }
  SingleInstance& operator=(SingleInstance&& other) noexcept {
    if (this != &other) {
      TarvekReleaseSingleInstance(fMutex);
      fMutex = other.fMutex;
      fResult = other.fResult;
      other.fMutex = nullptr;
    }
    return *this;
  }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance() { TarvekReleaseSingleInstance(fMutex); }

  explicit operator bool() const noexcept { return fMutex != nullptr; }
  TarvekResult Result() const noexcept { return fResult; }

 private:
  HANDLE fMutex = nullptr;
  TarvekResult fResult;
};
#endif

namespace detail {
inline const wchar_t* Text(const wchar_t* text) { return text; }
// Anything with c_str(): std::wstring, and strings of the caller's own.
template <class String>
auto Text(const String& text) -> decltype(text.c_str()) {
  return text.c_str();
}
template <class Strings>
const wchar_t* At(const void* arguments, size_t index) {
  return Text((*static_cast<const Strings*>(arguments))[index]);
}
}  // namespace detail

#ifdef _WIN32
/* TarvekStart with the arguments from any array of strings: a
 * std::vector<std::wstring>, a std::span<const wchar_t* const>, a
 * std::array, ... (anything with size() and [] giving const wchar_t* or a
 * string with c_str()). launch.arguments and launch.argumentCount are not
 * read. */
template <class Strings>
TarvekResult Start(const TarvekLaunch& launch, const Strings& arguments, HANDLE* process = nullptr,
                   TarvekFault* fault = nullptr) {
  TarvekLaunch withArguments = launch;
  withArguments.arguments = nullptr;
  withArguments.argumentCount = arguments.size();
  return TarvekDetail_Start(&withArguments, &detail::At<Strings>, &arguments, process, fault);
}
#endif

}  // namespace tarvek
#endif

#endif /* TARVEK_CLIENT_H */
