# shellcheck shell=bash disable=SC2034
# Debian 12 packages that building, playing and testing Ringshot need, and
# the installer of the missing ones. Sourced by ./play and ./test.

# The compiler, the build tools and the libraries the game links (libcurl:
# playing for a shared board, loaded only then).
RINGSHOT_PLAY_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libpng-dev libcurl4-openssl-dev)
# Those and the test and benchmark libraries (XTest for the press-to-pixel
# measurement).
RINGSHOT_BUILD_PACKAGES=("${RINGSHOT_PLAY_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev)
# What making the Debian package adds (./play package): CPack's finder of
# the package's dependencies (dpkg-shlibdeps) and of the programs in it (file).
RINGSHOT_PACKAGE_PACKAGES=(dpkg-dev file)
# The end-to-end tests: an X server, pointer and keyboard input, screenshots;
# libfaketime for the test of the tests' waits under a fast wall clock.
RINGSHOT_TEST_PACKAGES=(xvfb xdotool imagemagick libx11-6 python3 libfaketime)
# The install tests: the desktop entry's and the metainfo's validators, the
# manual page's renderers, CPack's dependency finder for the Debian package
# (dpkg-shlibdeps, file) and lintian.
RINGSHOT_INSTALL_TEST_PACKAGES=(desktop-file-utils appstream man-db groff-base dpkg-dev file lintian)
# The fuzz targets: clang and its libFuzzer run-time.
RINGSHOT_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The browser version (./play web and the third stage of ./test): Debian's
# emscripten, and node to serve the page; the tests drive Chromium with
# playwright-core from npm.
RINGSHOT_WEB_PACKAGES=(cmake ninja-build emscripten nodejs)
RINGSHOT_WEB_TEST_PACKAGES=(chromium)
# ringshot-server (./play server and its tests in ./test): Boost.Beast for
# HTTP, libpqxx for PostgreSQL, and PostgreSQL 15 itself for the private
# cluster (its client psql too); libbrotli1 for its test of the site's
# brotli copies.
RINGSHOT_SERVER_PACKAGES=(libboost-dev libpqxx-dev postgresql-15 postgresql-client-15 libbrotli1)
# What tools/maintain/gen_font.py reads the glyphs from (not needed to build).
RINGSHOT_MAINTAIN_PACKAGES=(console-setup-linux python3)

# Installs those of the named packages that are not installed yet; does not
# touch apt at all when nothing is missing.
ringshot_install_missing() {
  local pkg missing=() sudo=()
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "No dpkg-query here: not Debian? Make sure these are installed: $*" >&2
    return 0
  fi
  for pkg in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}; install them as root (no sudo here)." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing missing packages: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

# npm comes with some builds of nodejs (which then conflict with Debian's
# npm package); install the package only when there is no npm at all.
ringshot_install_npm() {
  command -v npm >/dev/null 2>&1 || ringshot_install_missing npm
}

# --stats draws its charts with PLplot; the cairo driver writes the PNG and
# the SVG (loaded by the library at run time, so the game needs it too).
RINGSHOT_PLAY_PACKAGES+=(libplplot-dev plplot-driver-cairo)
RINGSHOT_BUILD_PACKAGES+=(libplplot-dev plplot-driver-cairo)
