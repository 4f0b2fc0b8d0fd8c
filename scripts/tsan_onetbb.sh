#!/usr/bin/env bash
# Builds the installed version of oneTBB with ThreadSanitizer, from Debian's own
# source package, into a prefix cached by version, and prints that prefix.
#
#   scripts/tsan_onetbb.sh
#
# The distribution's oneTBB is not instrumented: ThreadSanitizer cannot see a
# task handed to a worker and back, so every parallel loop would look like a
# race. The rebuilt one is the same source with oneTBB's own sanitizer option.
#
# The source comes through a private apt configuration (its own source list,
# package lists and cache under the cache directory) that holds deb-src entries
# for the machine's own Debian entries, all in a work folder of the cache that
# is removed afterwards: the machine's apt state stays as it is, and no root is
# needed.
#
# Environment: VORN_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/vornmesh),
# CXX_TSAN (default clang++-14; the C compiler is its clang twin).
set -euo pipefail

# Bump when the build recipe below changes, so that cached prefixes are redone.
recipe=1

log() { echo "tsan_onetbb: $*" >&2; }
die() { log "$*"; exit 1; }

cache=${VORN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vornmesh}
cxx=${CXX_TSAN:-clang++-14}
cc=${cxx/clang++/clang}
command -v "$cxx" >/dev/null || die "$cxx not found"
command -v "$cc" >/dev/null || die "$cc not found"

# The source package and version of the installed development files.
read -r src version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' libtbb-dev 2>/dev/null) ||
  die "libtbb-dev is not installed"
[ -n "$version" ] || die "no version found for libtbb-dev"
compiler=$("$cxx" -dumpversion)
prefix=$cache/onetbb-tsan/${version}-clang${compiler}-r${recipe}

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache/onetbb-tsan"
# One build at a time for one cache, whoever asks.
exec 9>"$cache/onetbb-tsan/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

start=$SECONDS
work=$cache/onetbb-tsan/work
rm -rf "$work" "$prefix"
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"

# deb-src twins of the machine's Debian entries (the main archive and its
# security archive), from the one-line and the deb822 source files that apt
# reads. Other entries are left out: they serve no Debian source.
debian_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '
      /^[ \t]*deb[ \t]/ {
        sub(/^[ \t]*deb[ \t]+/, "")
        opts = ""
        if ($0 ~ /^\[/) { opts = substr($0, 2, index($0, "]") - 2); sub(/^\[[^]]*\][ \t]*/, "") }
        uri = $1; suite = $2; comps = ""
        for (i = 3; i <= NF; i++) comps = comps (comps ? " " : "") $i
        key = ""
        n = split(opts, o, /[ \t]+/)
        for (i = 1; i <= n; i++) if (o[i] ~ /^signed-by=/) { key = substr(o[i], 11) }
        print uri "|" suite "|" comps "|" key
      }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled !~ /^[Nn]o/)
          { n = split(suites, s, " "); for (i = 1; i <= n; i++) print uris "|" s[i] "|" comps "|" key }
        types = uris = suites = comps = key = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        field = tolower($0); sub(/:.*/, "", field)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
        if (field == "types") types = value
        else if (field == "uris") uris = value
        else if (field == "suites") suites = value
        else if (field == "components") comps = value
        else if (field == "signed-by") key = value
        else if (field == "enabled") enabled = value
      }
      END { flush() }' "$f"
  done
}

found=0
while IFS='|' read -r uris suite comps key; do
  debian=0
  for u in $uris; do
    case "${u%/}" in */debian | */debian-security) debian=1 ;; esac
  done
  [ "$debian" -eq 1 ] || continue
  {
    echo "Types: deb-src"
    echo "URIs: $uris"
    echo "Suites: $suite"
    echo "Components: $comps"
    [ -n "$key" ] && echo "Signed-By: $key"
    echo
  } >>"$apt_dir/sources.list.d/debian-src.sources.new"
  found=1
done < <(debian_entries)
[ "$found" -eq 1 ] || die "no Debian entry in the machine's apt sources"
mv "$apt_dir/sources.list.d/debian-src.sources.new" "$apt_dir/sources.list.d/debian-src.sources"

apt_opts=(
  -o Dir::Etc::sourcelist="$apt_dir/sources.list"
  -o Dir::Etc::sourceparts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o Dir::Cache::pkgcache=
  -o Dir::Cache::srcpkgcache=
  -o Acquire::Languages=none
  -o APT::Sandbox::User="$(id -un)"
  -qq
)

log "fetching the source of $src $version (private apt configuration in $apt_dir)"
apt-get "${apt_opts[@]}" update >&2
(cd "$work" && apt-get "${apt_opts[@]}" source "$src=$version" >&2)
srcdir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$src-*" | head -1)
[ -n "$srcdir" ] || die "the source of $src $version did not unpack"

log "building $src $version with ThreadSanitizer ($cxx $compiler) into $prefix"
# oneTBB's own sanitizer option instruments the scheduler and the allocator.
# Its tests and examples are not needed; warnings do not stop the build (the
# distribution's release was not tuned for this compiler's warnings).
cmake -S "$srcdir" -B "$work/build" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_INSTALL_LIBDIR=lib \
      -DTBB_SANITIZE=thread \
      -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF \
      -DTBB_ENABLE_IPO=OFF >"$work/configure.log" 2>&1 ||
  { tail -30 "$work/configure.log" >&2; die "configuring $src failed"; }
cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log" >&2; die "building $src failed"; }
cmake --install "$work/build" >"$work/install.log" 2>&1 ||
  { tail -30 "$work/install.log" >&2; die "installing $src failed"; }
echo "$src $version, TBB_SANITIZE=thread, $cxx $compiler, recipe $recipe" >"$prefix/.complete"
rm -rf "$work"
log "done in $((SECONDS - start)) s"
echo "$prefix"
