# shellcheck shell=bash
# Wine under Xvfb for the scripts; sourced. Sourcing starts nothing: a script
# calls what it needs, in this order.
#   wine_env              the Wine environment (all cmake/wine-run takes)
#   wine_traps            clean-up on every way out
#   wine_on_exit CMD ...  the script's own clean-up, done first
#   wine_display SIZE     Xvfb on a free display, unless there is a DISPLAY
#   wine_prefix [CMD ...] creates the prefix once; CMD announces it; gives it
#                         the fonts of wine_fonts
#   wine_server           one wineserver for the whole run
#   wine_server_held      whether that wineserver still runs
#   wine_own_prefix       the prefix is the script's own: stop its server at the end
#   wine_desktop          Wine's desktop process, writing nowhere
# At the end only what the script started is stopped: its Xvfb, and the
# wineserver of a prefix whose server it started (or that is its own).
#
# TARVEK_WINE=10 picks the second Win32, Debian 13's Wine 10 in a folder of
# its own (scripts/bootstrap --wine10): its programs come first on PATH, and
# its prefixes are named with wine_tag ("10"; "" for the machine's Wine 8),
# so that neither Wine takes over the other's prefix.

wine_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
_wine_exit_hook=()
_wine_xvfb_pid=""
_wine_xvfb_ready=""
_wine_stop_server=""
_wine_server_pid=""
_wine_making_prefix=""
case ${TARVEK_WINE:-8} in
  8) wine_tag="" ;;
  10) wine_tag=10 ;;
  *)
    echo "TARVEK_WINE is '$TARVEK_WINE': 8 (the machine's Wine) or 10" >&2
    exit 2
    ;;
esac

# The caller's WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES and LC_ALL win over these.
# No Mono or Gecko: their installers would ask on a display nobody sees.
# Wine takes the user's UI language from LC_ALL (from LANG or LC_MESSAGES
# only where the C library has that locale), and with it the language of
# Tarvek's texts: C.UTF-8 is English, whatever the shell's LANG, and in it
# Wine reads the arguments and environment it is given as UTF-8.
wine_env() {
  if [ -n "$wine_tag" ]; then
    case ":$PATH:" in
      *":$wine_top/scripts/lib/wine10/bin:"*) ;;
      *) export PATH=$wine_top/scripts/lib/wine10/bin:$PATH ;;
    esac
  fi
  export WINEPREFIX=${WINEPREFIX:-$wine_top/build/wineprefix$wine_tag}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  export LC_ALL=${LC_ALL:-C.UTF-8}
}

wine_traps() {
  trap _wine_cleanup EXIT
  trap 'exit 130' INT TERM
}

# Closing the script's own programs, say: done while Wine and the display are
# still there.
wine_on_exit() {
  _wine_exit_hook=("$@")
}

_wine_cleanup() {
  set +e
  trap '' INT TERM  # a second Ctrl-C must not leave half of this undone
  if [ ${#_wine_exit_hook[@]} -gt 0 ]; then "${_wine_exit_hook[@]}"; fi
  if [ -n "$_wine_making_prefix" ]; then
    # Left alone, the installer's server would still write the registry, and
    # the next run would take the half-made prefix for a made one. Without
    # the two files, the next run makes it again.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    rm -f "$WINEPREFIX/system.reg" "$WINEPREFIX/.update-timestamp"
  fi
  if [ -n "$_wine_stop_server" ]; then
    # Until it has gone, a run that comes next would start its programs
    # through the server that is going.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  if [ -n "$_wine_xvfb_pid" ]; then
    # Wine's processes can outlive their server by a moment, and its desktop
    # process the last program by a few seconds when the server is not ours;
    # a display taken from under them makes them report a broken connection.
    for _ in $(seq 100); do _wine_display_used || break; sleep 0.1; done
    kill "$_wine_xvfb_pid" 2>/dev/null
    wait "$_wine_xvfb_pid" 2>/dev/null
  fi
  if [ -n "$_wine_xvfb_ready" ]; then rm -f "$_wine_xvfb_ready"; fi
}

# Whether a process other than this script has our DISPLAY. The look itself
# runs without it, so as not to find itself.
_wine_display_used() {
  local f
  for f in $(env -u DISPLAY grep -lsxz "DISPLAY=$DISPLAY" /proc/[0-9]*/environ); do
    if [ "$f" != "/proc/$$/environ" ]; then return 0; fi
  done
  return 1
}

# SIZE as Xvfb takes it, e.g. 1280x1024x24.
wine_display() {
  local size=$1 n tries
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed (scripts/bootstrap installs it)" >&2
    exit 1
  fi
  _wine_xvfb_ready=$(mktemp)
  for n in $(seq 90 160); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
    # Xvfb writes the number to fd 3 once it takes connections; it ends at
    # once when another server took the number after the look above.
    Xvfb ":$n" -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$_wine_xvfb_ready" >/dev/null 2>&1 &
    _wine_xvfb_pid=$!
    tries=0
    while [ ! -s "$_wine_xvfb_ready" ] && kill -0 "$_wine_xvfb_pid" 2>/dev/null && [ $tries -lt 200 ]; do
      sleep 0.05
      tries=$((tries + 1))
    done
    if [ -s "$_wine_xvfb_ready" ]; then
      export DISPLAY=:$n
      return 0
    fi
    kill "$_wine_xvfb_pid" 2>/dev/null || true
    wait "$_wine_xvfb_pid" 2>/dev/null || true
    _wine_xvfb_pid=""
    if [ $tries -ge 200 ]; then
      echo "Xvfb did not start on :$n within 10 s" >&2
      exit 1
    fi
  done
  echo "no free display for Xvfb" >&2
  exit 1
}

# The prefix counts as made once its system.reg exists.
wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    if [ $# -gt 0 ]; then "$@"; fi
    mkdir -p "$(dirname "$WINEPREFIX")"
    _wine_making_prefix=1
    wineboot -i >/dev/null 2>&1 || true  # the verdict is system.reg
    wineserver -w || true
    _wine_making_prefix=""
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "could not create the Wine prefix $WINEPREFIX" >&2
      exit 1
    fi
  fi
  wine_fonts
}

# The fonts Tarvek's window is drawn in, as on Windows. Debian's Wine does
# not load its own Tahoma (fonts-wine), so "Tahoma" would be DejaVu Sans,
# which is wider and wraps the status text differently; the prefix lists the
# file. Windows links Tahoma to a Japanese and a Chinese font for the
# characters it lacks; the links Wine keeps name those fonts, and stand here
# for IPA Gothic and WenQuanYi Micro Hei (fonts-ipafont-gothic,
# fonts-wqy-microhei), without which CJK text shows as boxes. Once a prefix.
wine_fonts() {
  local fonts=/usr/share/wine/fonts reg
  if grep -q '^"Tahoma (TrueType)"' "$WINEPREFIX/system.reg" &&
    grep -q '^"MS UI Gothic"="IPAGothic"' "$WINEPREFIX/user.reg"; then
    return 0
  fi
  if [ ! -f "$fonts/tahoma.ttf" ]; then
    echo "note: no $fonts/tahoma.ttf (fonts-wine): Tahoma stands for another font in $WINEPREFIX" >&2
    return 0
  fi
  reg=$(mktemp --suffix=.reg)
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]
"Tahoma (TrueType)"="Z:\\usr\\share\\wine\\fonts\\tahoma.ttf"
"Tahoma Bold (TrueType)"="Z:\\usr\\share\\wine\\fonts\\tahomabd.ttf"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="IPAGothic"
"SimSun"="WenQuanYi Micro Hei"
REG
  wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
  wineserver -w || true
  rm -f "$reg"
  if ! grep -q '^"Tahoma (TrueType)"' "$WINEPREFIX/system.reg"; then
    echo "could not list the fonts in the Wine prefix $WINEPREFIX" >&2
    exit 1
  fi
}

# A prefix that already has a server is someone else's run: its server is
# used, and left alone at the end.
wine_server() {
  if wineserver -p 2>/dev/null; then _wine_stop_server=1; fi
  _wine_server_pid=$(_wine_server_of_prefix)
}

# The pid of the prefix's wineserver; nothing when it has none.
_wine_server_of_prefix() {
  local p
  for p in $(pgrep -x 'wineserver(32|64)?'); do
    if _wine_serves_prefix "$p"; then
      echo "$p"
      return 0
    fi
  done
}

_wine_serves_prefix() {
  tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"
}

# A wineserver that dies (a crash, an assertion) takes the session with it:
# its programs hang, and what starts after it meets a new server. A run that
# lost its server says so, whatever its suites reported.
wine_server_held() {
  [ -n "$_wine_server_pid" ] && _wine_serves_prefix "$_wine_server_pid"
}

wine_own_prefix() {
  _wine_stop_server=1
}

# The first program that touches the desktop starts Wine's explorer.exe, which
# inherits that program's output; a pipe (ctest's, a caller's) would then stay
# open after the program ends. Start it here, with nowhere to write.
wine_desktop() {
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}
