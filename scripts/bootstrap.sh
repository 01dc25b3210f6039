#!/usr/bin/env bash
# Installs what the build and the display tests need, and builds raylib once
# into a cache prefix when no raylib >= 5.5 is installed. Idempotent.
# Prints the prefix to hand to CMake (CMAKE_PREFIX_PATH) on its last line.
set -euo pipefail

log() { printf '[bootstrap] %s\n' "$*" >&2; }
die() { printf '[bootstrap] error: %s\n' "$*" >&2; exit 1; }

build_pkgs=(cmake g++ make pkg-config libx11-dev libxcursor-dev libxi-dev libxinerama-dev
            libxrandr-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev)
test_pkgs=(xvfb xauth libgl1-mesa-dri xdotool imagemagick)
# With --stress (scripts/stress.sh): clang, its fuzzer runtime and libc++ for the
# libFuzzer build, and Bullet for the side-by-side benchmark.
stress_pkgs=()
[ "${1:-}" = "--stress" ] && stress_pkgs=(clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev libbullet-dev)

missing=()
for p in "${build_pkgs[@]}" "${test_pkgs[@]}" "${stress_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  log "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq >&2 || die "apt-get update failed; check the network and apt sources"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 \
    || die "apt-get install failed for: ${missing[*]}"
fi

# A raylib that is already installed (distribution package or own build) is used as it is.
have_system_raylib() {
  local v
  v=$(pkg-config --modversion raylib 2>/dev/null) || return 1
  dpkg --compare-versions "$v" ge 5.5
}
if have_system_raylib; then
  log "using installed raylib $(pkg-config --modversion raylib)"
  echo "/usr"
  exit 0
fi

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/vorlane-deps"
mkdir -p "$cache_root"

# Cached build, keyed by the source versions it was built from.
for stamp in "$cache_root"/prefix-*/.complete; do
  if [ -f "$stamp" ]; then
    prefix=$(dirname "$stamp")
    log "using cached raylib in $prefix"
    echo "$prefix"
    exit 0
  fi
done

# Archive address from the machine's own Debian entry; never hard-coded.
uri=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(awk '$1=="deb" {for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
fi
[ -n "$uri" ] || die "no Debian archive address found in the apt sources; install raylib >= 5.5 yourself"

work="$cache_root/work"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
cat > "$work/sources.list" <<SRC
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri unstable main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main
SRC
apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o Dir::Etc::sourceparts=/dev/null
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
log "fetching raylib and glfw3 sources from Debian's archive"
apt-get "${apt_opts[@]}" -qq update >&2 || die "apt-get update of the source index failed; check the network"
( cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only raylib/unstable glfw3/trixie >&2 ) \
  || die "apt-get source failed for raylib/unstable or glfw3/trixie"

ray_tar=$(ls "$work"/src/raylib_*.orig.tar.* 2>/dev/null | head -n1)
glfw_tar=$(ls "$work"/src/glfw3_*.orig.tar.* 2>/dev/null | head -n1)
[ -n "$ray_tar" ] && [ -n "$glfw_tar" ] || die "the downloaded sources are incomplete"
ray_ver=$(basename "$ray_tar" | sed -E 's/^raylib_([^+]*).*/\1/; s/\.orig.*//')
glfw_ver=$(basename "$glfw_tar" | sed -E 's/^glfw3_([^+]*).*/\1/; s/\.orig.*//')
dpkg --compare-versions "$ray_ver" ge 5.5 || die "raylib $ray_ver from the archive is older than 5.5"
log "raylib $ray_ver, glfw $glfw_ver"

mkdir -p "$work/raylib" "$work/glfw"
tar -xf "$ray_tar" -C "$work/raylib" --strip-components=1
tar -xf "$glfw_tar" -C "$work/glfw" --strip-components=1
rm -rf "$work/raylib/src/external/glfw"
mv "$work/glfw" "$work/raylib/src/external/glfw"

prefix="$cache_root/prefix-raylib-$ray_ver-glfw-$glfw_ver"
rm -rf "$prefix"
log "building raylib into $prefix"
cmake -S "$work/raylib" -B "$work/build" -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF \
  -DUSE_EXTERNAL_GLFW=OFF -DGLFW_BUILD_WAYLAND=OFF -DOPENGL_VERSION=3.3 \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 \
  || die "configuring raylib failed; see $work/configure.log"
cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 \
  || die "building raylib failed; see $work/build.log"
cmake --install "$work/build" >"$work/install.log" 2>&1 \
  || die "installing raylib failed; see $work/install.log"
# Sources kept for reading raylib's code; the build tree is not needed.
mkdir -p "$prefix/share/raylib-src"
cp -r "$work/raylib/src/." "$prefix/share/raylib-src/"
rm -rf "$work"
touch "$prefix/.complete"
log "raylib ready"
echo "$prefix"
