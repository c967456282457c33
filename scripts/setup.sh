#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (run as root). Idempotent:
# only missing packages are installed, and npm only runs when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PKGS=(build-essential cmake ninja-build pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev
  libbrotli-dev libssl-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev emscripten clang
  xvfb xauth webkit2gtk-driver chromium postgresql xdotool libclang-rt-14-dev fonts-dejavu-core)
# fonts-dejavu-core: the sans-serif face the share-card tests' reference images were drawn with.
# Only for running the application: names from Japanese, Korean and Chinese games need a CJK
# font and the interface's few pictographs a colour emoji font, which a desktop may lack; the
# tests do not draw them.
[ "${1:-}" = "--runtime" ] && DEB_PKGS+=(fonts-noto-cjk fonts-noto-color-emoji)

# One query for all packages keeps a second `make run` quick.
declare -A installed=()
while read -r p; do installed[$p]=1; done < <({ dpkg-query -W -f='${Package} ${Status}\n' "${DEB_PKGS[@]}" 2>/dev/null || true; } | awk '/install ok installed/ {print $1}')
missing=()
for p in "${DEB_PKGS[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# Node.js with npm may come from another source than Debian; only install Debian's when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
# On a new machine automatic updates often hold the package locks for a while: wait for them
# rather than fail. apt and dpkg take POSIX locks, which /proc/locks lists with the holder.
LOCK_WAIT=300
APT_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
lock_holder() {
  local f dev id pid
  for f in "${APT_LOCKS[@]}"; do
    dev=$(stat -c %d "$f" 2>/dev/null) || continue
    # /proc/locks names a file by its device's major and minor number (hex) and its inode.
    id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$(stat -c %i "$f")")
    pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks 2>/dev/null || true)
    if [ -n "$pid" ]; then echo "process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo unknown))"; return 0; fi
  done
}
wait_for_package_lock() {
  local holder deadline=$((SECONDS + LOCK_WAIT))
  holder=$(lock_holder)
  [ -n "$holder" ] || return 0
  echo "setup: waiting for $holder to release the package lock (up to $((LOCK_WAIT / 60)) minutes)"
  while [ -n "$holder" ] && [ $SECONDS -lt $deadline ]; do
    sleep 1
    holder=$(lock_holder)
  done
  if [ -n "$holder" ]; then echo "setup: $holder still holds the package lock after $((LOCK_WAIT / 60)) minutes"
  else echo "setup: package lock released, going on"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  # apt-get update has no lock timeout of its own; apt's own timeout on install covers a holder
  # that takes the lock again just after the wait.
  wait_for_package_lock
  $SUDO apt-get update -qq
  wait_for_package_lock
  $SUDO apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=60 "${missing[@]}" >/dev/null
fi

# PostgreSQL refuses to run as root: as root, the local backend runs its cluster as this user.
if [ "$(id -u)" -eq 0 ] && ! id -u lumivarrent-pg >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin lumivarrent-pg
fi

# npm packages for the interface and the local backend, from the committed lock files.
for dir in ui backend/local; do
  if [ -f "$dir/package-lock.json" ]; then
    stamp=$dir/node_modules/.lock-stamp
    if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
      cp "$dir/package-lock.json" "$stamp"
    fi
  fi
done
