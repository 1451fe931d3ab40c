# shellcheck shell=bash
# shellcheck disable=SC2154  # wine_top from wine.sh; bin and watch_dir from the caller
# Starting Windows programs and watching Tarvek's window from a script, the
# way the end-to-end tests do, through TarvekWatch.exe; sourced after wine.sh.
# The caller sets bin (where the programs are built) and watch_dir (a folder
# of its own for the files below), and keeps the ids of what it started in
# tarvek_pid and updated_pid, which close_programs closes on the way out
# (wine_on_exit close_programs).
tarvek_pid=""
updated_pid=""

step() { printf '\n== %s\n' "$*"; }
run() { "$wine_top/cmake/wine-run" "$@"; }
tarvek_watch() { run "$bin/TarvekWatch.exe" "$@" | tr -d '\r'; }

# The started program inherits the watcher's output; a pipe would stay open
# for as long as that program runs, so its process id goes through a file.
start_program() {
  run "$bin/TarvekWatch.exe" start "$1" "$2" >"$watch_dir/started-$$.txt"
  tr -d '\r' <"$watch_dir/started-$$.txt" | sed -n 's/^pid //p'
}

# shellcheck disable=SC2317  # called on the way out, through wine_on_exit
close_programs() {
  if [ -n "$tarvek_pid" ]; then tarvek_watch close "$tarvek_pid" >/dev/null; fi
  if [ -n "$updated_pid" ]; then tarvek_watch close "$updated_pid" >/dev/null; fi
  rm -f "$watch_dir/started-$$.txt"
}

# A picture of the rectangle x y w h of the screen in file, once it has been
# drawn: the screen can lag behind a window that already shows its text, so
# the picture is taken again until it has more than one colour (about 5 s at
# the most; the last one is kept either way).
shoot() {  # file x y w h
  local file=$1 x=$2 y=$3 w=$4 h=$5
  for _ in $(seq 50); do
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$file"
    [ "$(identify -format '%k' "$file" 2>/dev/null)" -gt 1 ] 2>/dev/null && return 0
    sleep 0.1
  done
  return 0
}
