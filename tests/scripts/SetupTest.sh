#!/bin/bash
# scripts/setup on a machine that has nothing: "--run" asks for what
# building and running needs and nothing of the tests'; without it the test
# packages, Node.js and the interoperability tests' npm packages come too.
#   SetupTest.sh <source folder>
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A copy of the script with an interoperability folder of its own, and a PATH
# of stubs: dpkg knows no package, apt-get and npm write down what they were
# asked, and Node.js is absent.
mkdir -p "$work/tree/scripts" "$work/tree/tests/interop" "$work/bin"
cp "$source/scripts/setup" "$work/tree/scripts/setup"
echo '{}' >"$work/tree/tests/interop/package-lock.json"
for tool in env id dirname cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
printf '#!/bin/bash\nexit 1\n' >"$work/bin/dpkg"
printf '#!/bin/bash\necho "$*" >>"%s/apt.log"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/bash\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/bash\necho "$PWD $*" >>"%s/npm.log"\n' "$work" >"$work/bin/npm"
chmod +x "$work/bin/"*

# The packages apt-get was asked to install by one run of setup.
setup() {
  rm -f "$work/apt.log" "$work/npm.log"
  PATH="$work/bin" /bin/bash "$work/tree/scripts/setup" "$@" >/dev/null ||
    fail "scripts/setup $* failed"
  touch "$work/apt.log" "$work/npm.log"
  sed -n 's/^install -y -qq --no-install-recommends //p' "$work/apt.log" | tr ' ' '\n'
}
has() { grep -qx "$2" <<<"$1"; }

build_and_run=(cmake ninja-build g++ qt6-base-dev qcoro-qt6-dev libqpdf-dev tesseract-ocr-eng fonts-inter)
tests_only=(libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox xdotool xclip trayer
            desktop-file-utils qpdf mupdf-tools ghostscript poppler-utils nodejs npm)

asked=$(setup --run)
for package in "${build_and_run[@]}"; do
  has "$asked" "$package" || fail "setup --run does not install $package"
done
for package in "${tests_only[@]}"; do
  has "$asked" "$package" && fail "setup --run installs the test package $package"
done
[ -s "$work/npm.log" ] && fail "setup --run runs npm: $(cat "$work/npm.log")"

asked=$(setup)
for package in "${build_and_run[@]}" "${tests_only[@]}"; do
  has "$asked" "$package" || fail "setup does not install $package"
done
grep -qx "$work/tree/tests/interop ci .*" "$work/npm.log" ||
  fail "setup does not install the interoperability tests' npm packages"

if PATH="$work/bin" /bin/bash "$work/tree/scripts/setup" --tests >/dev/null 2>&1; then
  fail "setup takes an unknown option"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok"
