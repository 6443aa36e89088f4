# The release packages (scripts/package.sh).
#
# Octave: the tarball is installed with pkg install into a package prefix of its own (its lists
# and prefixes in a temporary folder, HOME too, so nothing touches the user's or the system's
# packages); pkg install compiles it with mkoctfile from the tarball alone. The loaded package
# must resolve each function to its .oct with the help of matlab/<name>.m and pass its own
# tests, and each native function must match its MEX build from stage 10 on the shared case
# file and on rejected calls: bits, messages and identifiers.
#
# MATLAB: the zip of the Linux (stage 10) and Windows (stage 40) plug-ins must hold exactly the
# files the README names, each .mexw64 must pass the export/import check of the Windows build,
# each .mexa64 must export mexFunction alone and need nothing but libmx.so, libmex.so and the C
# library, and `help tensorstep` must list every function.
set -euo pipefail
root="$TENSORSTEP_ROOT"
out="$TENSORSTEP_OUT/package"
mex_dir="$TENSORSTEP_OUT/gcc/octave"
rm -rf "$out"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

oct_names=()
m_names=()
while read -r kind name; do
    if [ "$kind" = oct ]; then oct_names+=("$name"); else m_names+=("$name"); fi
done < <(bash "$root/scripts/package.sh" functions)
cell() {
    local s="" n
    for n in "$@"; do s+="'$n', "; done
    echo "{${s%, }}"
}

octave_in_prefix() {
    HOME="$work/home" TENSORSTEP_NUM_THREADS= "$root/scripts/octave-run.sh" --no-gui --norc --quiet --no-window-system \
        --eval "pkg prefix '$work/pkg' '$work/pkg-arch'; pkg local_list '$work/local_packages';
                pkg global_list '$work/global_packages'; $1"
}
mkdir -p "$work/home"

echo "--- Octave package"
tarball="$(bash "$root/scripts/package.sh" octave "$out" | tail -n 1)"
# pkg install runs make with as many jobs as nproc('overridable') says, which OMP_NUM_THREADS sets.
(cd "$work" && OMP_NUM_THREADS="${TENSORSTEP_JOBS:-4}" octave_in_prefix "pkg install -local '$tarball'")
(cd "$work" && octave_in_prefix "
    pkg load tensorstep;
    addpath('$root/tests/package');
    n = check_installed('$root', $(cell "${oct_names[@]}"), $(cell "${m_names[@]}"));
    n = n + compare_with_mex('$mex_dir', '$root/tests/cases/cases.bin', $(cell "${oct_names[@]}"));
    exit(n > 0);")

echo "--- MATLAB toolbox"
zip="$(bash "$root/scripts/package.sh" matlab "$TENSORSTEP_OUT/gcc" "$TENSORSTEP_OUT/windows" "$out" |
    tail -n 1)"
npassed=0
nfailed=0
check() {
    if [ "$2" = ok ]; then
        npassed=$((npassed + 1))
        echo "PASS $1"
    else
        nfailed=$((nfailed + 1))
        printf 'FAIL %s\n  %s\n' "$1" "$2"
    fi
}

listed="$(cd "$work" && cmake -E tar tf "$zip" | sed -e 's:/$::' | grep -v '^tensorstep$' | sort)"
expected="$(bash "$root/scripts/package.sh" toolbox-files | sed 's:^:tensorstep/:' | sort)"
if [ "$listed" = "$expected" ]; then
    check "the zip holds tensorstep/ with the files the README names" ok
else
    check "the zip holds tensorstep/ with the files the README names" \
        "$(diff <(echo "$expected") <(echo "$listed") | tr '\n' ' ')"
fi
(cd "$work" && cmake -E tar xf "$zip")
for f in "$work"/tensorstep/*.mexw64; do
    if r="$(cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPLUGIN="$f" \
        -P "$root/platform/windows/check_pe.cmake" 2>&1)"; then
        check "$(basename "$f"): export and import tables" ok
    else
        check "$(basename "$f"): export and import tables" "$r"
    fi
done
for f in "$work"/tensorstep/*.mexa64; do
    exports="$(nm -D --defined-only "$f" | awk '{print $3}' | tr '\n' ' ')"
    needed="$(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')"
    bad="$(echo "$needed" | tr ' ' '\n' | grep -v -E '^(libmx\.so|libmex\.so|libc\.so\.6|libm\.so\.6|libpthread\.so\.0|ld-linux-x86-64\.so\.2|)$' || true)"
    if [ "$exports" = "mexFunction " ] && [ -z "$bad" ] && [[ " $needed" == *" libmx.so "* ]]; then
        check "$(basename "$f"): exports mexFunction alone, needs $needed" ok
    else
        check "$(basename "$f"): exports and needed libraries" "exports [$exports], needs [$needed]"
    fi
done
help_text="$(cd "$work" && HOME="$work/home" "$root/scripts/octave-run.sh" --no-gui --norc --quiet --no-window-system \
    --eval "addpath('$work/tensorstep'); help tensorstep" 2>&1)"
missing=""
for n in "${oct_names[@]}" "${m_names[@]}"; do
    grep -q "^ *$n  *- [A-Z]" <<<"$help_text" || missing+=" $n"
done
version="$(head -n 1 "$root/VERSION")"
if [ -z "$missing" ] && grep -q "Version $version" <<<"$help_text"; then
    check "help tensorstep lists every function and version $version" ok
else
    check "help tensorstep lists every function and version $version" "missing:$missing; $help_text"
fi
echo "$npassed passed, $nfailed failed"
[ "$nfailed" -eq 0 ]
