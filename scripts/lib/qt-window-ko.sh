# Shared by the screenshot scripts of the Qt window: sourced, not run. The caller has set `work`
# (a temporary folder, the window's working folder) and runs on a virtual display.

# Waits up to 20 s (or TRIES tenths of that) for a top-level window of that exact title; prints its id.
window() {
  local id
  for _ in $(seq "${TRIES:-100}"); do
    # Compared here: xdotool's own search does not match Hangul titles.
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
      if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]]; then echo "$id"; return; fi
    done
    sleep 0.2
  done
  echo "$(basename "$0"): no window \"$1\" showed" >&2
  return 1
}

# Starts the window under LANG=ko_KR.UTF-8 in $work (its pid in `app`), presses its button and
# waits for the open dialog, whose file name field then has the focus.
open_dialog_ko() {
  export XDG_RUNTIME_DIR="$work"
  chmod 0700 "$work"
  (cd "$work" && exec env LANG=ko_KR.UTF-8 LANGUAGE= LC_ALL= "$OLDPWD/build/bin/donation-tally") &
  app=$!
  local form X Y
  form=$(window Form1) || return 1
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$form")"
  # Button1 sits at 3,3 in the window, 169 by 25. A click before the window takes input is lost,
  # so it is repeated until the dialog shows.
  xdotool mousemove $((X + 80)) $((Y + 15))
  for _ in $(seq 10); do
    sleep 0.5
    xdotool click 1
    if TRIES=10 window 가지고오기 >/dev/null 2>&1; then break; fi
  done
  window 가지고오기 >/dev/null || return 1
  sleep 1.5
}
