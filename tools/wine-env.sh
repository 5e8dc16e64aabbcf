# Sourced by the scripts: a quiet Wine prefix of the project's own, with the
# null graphics driver (windows and hot keys without a display) and no crash
# dialog (a crashing test must end, not wait in the debugger).
: "${WINEPREFIX:=${HOME}/.cache/sunras-wine}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/.sunras-ready" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 </dev/null
    wineserver -w
    touch "$WINEPREFIX/.sunras-ready"
  fi
}
# Keeps one server up for a run; the caller traps wine_server_stop.
wine_server_start() {
  wineserver -k 2>/dev/null || true
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}
wine_server_stop() { wineserver -k 2>/dev/null || true; }
