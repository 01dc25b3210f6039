#!/usr/bin/env bash
# Installs what the build and the display tests need, and builds raylib once
# into a cache prefix when no raylib >= 5.5 is installed. Idempotent.
# Prints the prefix to hand to CMake (CMAKE_PREFIX_PATH) on its last line.
# With --bullet it builds Bullet instead, for the side-by-side benchmark: once,
# from the distribution's source package, statically at -O2 as games link it
# (the distribution's own library is a hardened shared one), and prints that
# prefix (for VORLANE_BULLET_PREFIX) on its last line.
set -euo pipefail

log() { printf '[bootstrap] %s\n' "$*" >&2; }
die() { printf '[bootstrap] error: %s\n' "$*" >&2; exit 1; }

build_pkgs=(cmake g++ make pkg-config libx11-dev libxcursor-dev libxi-dev libxinerama-dev
            libxrandr-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev)
test_pkgs=(xvfb xauth libgl1-mesa-dri xdotool imagemagick)
# With --stress (scripts/stress.sh): clang, its fuzzer runtime and libc++ for the
# libFuzzer build. With --bullet: dpkg-source, which unpacks a source package
# with the distribution's patches.
extra_pkgs=()
case "${1:-}" in
  --stress) extra_pkgs=(clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev) ;;
  --bullet) extra_pkgs=(dpkg-dev xz-utils) ;;
esac

missing=()
for p in "${build_pkgs[@]}" "${test_pkgs[@]}" "${extra_pkgs[@]}"; do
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

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/vorlane-deps"
mkdir -p "$cache_root"

# The archive's address from the machine's own Debian entry; never hard-coded.
archiveUri() {
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" {for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] && echo "$uri"
}

# Downloads source packages into WORK/src with an apt configuration of its own,
# so that the machine's is not changed: fetchSources WORK "SUITE..." PACKAGE/SUITE...
fetchSources() {
  local work=$1 suites=$2 uri s
  shift 2
  uri=$(archiveUri) || die "no Debian archive address found in the apt sources; install $* yourself"
  rm -rf "$work"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  for s in $suites; do
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $s main"
  done > "$work/sources.list"
  local apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o Dir::Etc::sourceparts=/dev/null
                  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
  apt-get "${apt_opts[@]}" -qq update >&2 || die "apt-get update of the source index failed; check the network"
  ( cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only "$@" >&2 ) \
    || die "apt-get source failed for $*"
}

# Configures, builds and installs a CMake source tree, its logs in WORK:
# cmakeInstall NAME SOURCE WORK PREFIX [cmake arguments...]
cmakeInstall() {
  local name=$1 src=$2 work=$3 prefix=$4
  shift 4
  cmake -S "$src" -B "$work/build" "$@" -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 \
    || die "configuring $name failed; see $work/configure.log"
  cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 \
    || die "building $name failed; see $work/build.log"
  cmake --install "$work/build" >"$work/install.log" 2>&1 \
    || die "installing $name failed; see $work/install.log"
}

if [ "${1:-}" = "--bullet" ]; then
  for stamp in "$cache_root"/bullet-*-static-O2/.complete; do
    if [ -f "$stamp" ]; then
      prefix=$(dirname "$stamp")
      log "using cached Bullet in $prefix"
      echo "$prefix"
      exit 0
    fi
  done
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$suite" ] || die "no release name in /etc/os-release"
  work="$cache_root/bullet-work"
  log "fetching the bullet source from Debian's archive ($suite)"
  fetchSources "$work" "$suite" "bullet/$suite"
  dsc=$(ls "$work"/src/bullet_*.dsc 2>/dev/null | head -n1)
  [ -n "$dsc" ] || die "the downloaded bullet source is incomplete"
  bullet_ver=$(basename "$dsc" .dsc | sed -E 's/^bullet_//; s/[+-].*//')
  dpkg --compare-versions "$bullet_ver" ge 2.87 || die "bullet $bullet_ver from the archive is older than 2.87"
  # The distribution's patches applied, as its own build has them.
  dpkg-source -x "$dsc" "$work/bullet" >"$work/unpack.log" 2>&1 \
    || die "unpacking the bullet source failed; see $work/unpack.log"
  prefix="$cache_root/bullet-$bullet_ver-static-O2"
  rm -rf "$prefix"
  log "building Bullet $bullet_ver into $prefix"
  # The libraries alone, single precision as the distribution's default one.
  cmakeInstall Bullet "$work/bullet" "$work" "$prefix" -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DUSE_GLUT=OFF \
    -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
  rm -rf "$work"
  touch "$prefix/.complete"
  log "Bullet ready"
  echo "$prefix"
  exit 0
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

# Cached build, keyed by the source versions it was built from.
for stamp in "$cache_root"/prefix-*/.complete; do
  if [ -f "$stamp" ]; then
    prefix=$(dirname "$stamp")
    log "using cached raylib in $prefix"
    echo "$prefix"
    exit 0
  fi
done

log "fetching raylib and glfw3 sources from Debian's archive"
work="$cache_root/work"
fetchSources "$work" "unstable trixie" raylib/unstable glfw3/trixie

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
cmakeInstall raylib "$work/raylib" "$work" "$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF \
  -DUSE_EXTERNAL_GLFW=OFF -DGLFW_BUILD_WAYLAND=OFF -DOPENGL_VERSION=3.3 \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
# Sources kept for reading raylib's code; the build tree is not needed.
mkdir -p "$prefix/share/raylib-src"
cp -r "$work/raylib/src/." "$prefix/share/raylib-src/"
rm -rf "$work"
touch "$prefix/.complete"
log "raylib ready"
echo "$prefix"
