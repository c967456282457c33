# Sourced. Builds the page and a desktop host for one backend: the page gets the backend's URL
# and key, and the host's connect-src allows exactly that backend (an https host, or for the
# local backend its own http://127.0.0.1:PORT origin).

# connect_sources URL: sets CSP_DOMAIN and CSP_EXTRA for the host, or fails on an address that
# is neither an https host nor the local backend.
connect_sources() {
  local url=${1%/}
  CSP_DOMAIN="" CSP_EXTRA=""
  if [[ $url =~ ^https://([A-Za-z0-9.-]+(:[0-9]{1,5})?)$ ]]; then
    CSP_DOMAIN=${BASH_REMATCH[1]}
  elif [[ $url =~ ^http://(127\.0\.0\.1|localhost):[0-9]{1,5}$ ]]; then
    CSP_EXTRA=$url
  else
    echo "backend address $1: expected https://HOST or http://127.0.0.1:PORT" >&2
    return 1
  fi
}

# build_app UI_OUT BUILD_DIR URL KEY: the page in ui/UI_OUT, the host in BUILD_DIR.
build_app() {
  local out=$1 dir=$2 url=${3%/} key=$4 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  connect_sources "$url" || return 1
  LUMI_UI_OUT=$out LUMIVARRENT_SUPABASE_URL=$url LUMIVARRENT_SUPABASE_KEY=$key bash "$root/scripts/build-ui.sh" || return 1
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMI_TESTS=OFF -DLUMI_UI_DIST="$root/ui/$out"
    -DLUMI_BACKEND_DOMAIN="$CSP_DOMAIN" -DLUMI_EXTRA_CONNECT_SRC="$CSP_EXTRA")
  # Configured again only for other settings; the build re-runs cmake itself when a CMakeLists
  # changes.
  local stamp=$root/$dir/.configured-with
  if [ ! -f "$root/$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${args[*]}" ]; then
    cmake -S "$root" -B "$root/$dir" "${args[@]}" >/dev/null || return 1
    printf '%s' "${args[*]}" > "$stamp"
  fi
  cmake --build "$root/$dir" -j "${JOBS:-$(nproc)}" --target lumivarrent
}
