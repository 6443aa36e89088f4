#!/usr/bin/env bash
# Makes the release packages. The version is the one in VERSION, the functions those listed in
# package/functions.txt.
#
#   scripts/package.sh octave [OUTDIR]
#       OUTDIR/tensorstep-<version>.tar.gz, the Octave package: `pkg install` compiles its native
#       functions with mkoctfile (no CMake, no earlier build needed).
#   scripts/package.sh matlab LINUX_BUILD WINDOWS_BUILD [OUTDIR]
#       OUTDIR/tensorstep-<version>-matlab.zip, the MATLAB toolbox: one folder tensorstep/ with
#       the plug-ins from the mex/ folders of a Linux build (.mexa64) and of the MinGW-w64
#       cross-build (.mexw64), the help files, Contents.m and the licence (COPYING).
#   scripts/package.sh functions
#       prints the functions of the list, one a line: "oct NAME" or "m NAME".
#   scripts/package.sh toolbox-files
#       prints the files the toolbox folder holds, one a line (the zip check compares with it).
#
# OUTDIR defaults to out/package. Needs bash, cmake (which also writes the archives) and tar.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="$(head -n 1 "$root/VERSION")"

# The list: compiled functions (names, plug-in records and sources), MATLAB-language functions,
# shared sources and header folders.
oct_names=()
m_names=()
shared=()
include_dirs=()
declare -A records sources
while read -r kind rest; do
    case "$kind" in
        '' | '#'*) ;;
        oct)
            read -r name record files <<<"$rest"
            if [[ ! "$record" =~ ^[A-Za-z_][A-Za-z0-9_]*$ || -z "$files" ]]; then
                echo "package/functions.txt: 'oct $rest' is not 'oct NAME RECORD SOURCES...'" >&2
                exit 1
            fi
            oct_names+=("$name")
            records[$name]="$record"
            sources[$name]="$files"
            ;;
        m) m_names+=("$rest") ;;
        shared) read -r -a shared <<<"$rest" ;;
        include) read -r -a include_dirs <<<"$rest" ;;
        *)
            echo "package/functions.txt: unknown kind '$kind'" >&2
            exit 1
            ;;
    esac
done <"$root/package/functions.txt"

# The first line of a file's help comment, without the function's name: "%NAME Text." -> "Text."
summary() {
    sed -n '/^%/{s/^%[A-Za-z0-9_]*[[:space:]]*//p;q;}' "$root/matlab/$1.m"
}

release_date() {
    git -C "$root" log -1 --format=%cs 2>/dev/null || date -u +%Y-%m-%d
}

toolbox_files() {
    echo Contents.m
    echo COPYING
    for n in "${oct_names[@]}"; do printf '%s\n' "$n.m" "$n.mexa64" "$n.mexw64"; done
    for n in "${m_names[@]}"; do echo "$n.m"; done
}

make_octave() {
    local outdir="$1"
    local name="tensorstep-$version"
    local top="$stage/$name"
    mkdir -p "$top/inst" "$top/src"
    cp "$root/NEWS" "$root/COPYING" "$top/"
    sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(release_date)/" \
        "$root/package/DESCRIPTION.in" >"$top/DESCRIPTION"

    # INDEX: the functions by category.
    {
        echo "tensorstep >> Tensor-driven diffusion of 3-D volumes"
        echo "Diffusion"
        for n in "${oct_names[@]}" "${m_names[@]}"; do echo " $n"; done
        echo "Checking the installation"
        echo " tensorstep_selftest"
        echo " tensorstep_assert_errors"
    } >"$top/INDEX"

    # inst/: the MATLAB-language functions, the self-test and the check of the tests' error tables. The help-only files of the native
    # functions stay out: pkg load puts this folder before the one holding the .oct files, so a
    # help-only NAME.m here would hide NAME.oct. Their help is in the .oct itself.
    for n in "${m_names[@]}"; do cp "$root/matlab/$n.m" "$top/inst/"; done
    cp "$root/package/tensorstep_assert_errors.m" "$top/inst/"
    local all_names
    all_names="$(printf "'%s', " "${oct_names[@]}" "${m_names[@]}" tensorstep_assert_errors)"
    sed -e "s/@FUNCTIONS@/${all_names%, }/" -e "s/@VERSION@/$version/" \
        "$root/package/tensorstep_selftest.m.in" >"$top/inst/tensorstep_selftest.m"

    # src/: each function's DEFUN_DLD entry at the top, made from the native entry's template
    # around its plug-in record, with the tests of the installed function (pkg install takes the
    # %!test blocks of the top-level .cc files as the function's tests); the other sources under
    # their own folders, the headers of every folder used, and each help text as <name>_help.h.
    local src="$top/src"
    cp "$root/package/Makefile" "$src/"
    local dirs=("${include_dirs[@]}") objects=() f tests
    {
        echo "# Made by scripts/package.sh from package/functions.txt."
        echo "FUNCTIONS := ${oct_names[*]}"
        for n in "${oct_names[@]}"; do
            sed -e "s/@NAME@/$n/g" -e "s/@RECORD@/${records[$n]}/g" \
                "$root/platform/octave/native_entry.cc.in" >"$src/$n.cc"
            tests="$root/package/tests/$n.tst"
            if [ -f "$tests" ]; then
                { echo; echo "/*"; cat "$tests"; echo "*/"; } >>"$src/$n.cc"
            fi
            cmake -DIN="$root/matlab/$n.m" -DOUT="$src/${n}_help.h" \
                -P "$root/cmake/help_docstring.cmake"
            local objs=("$n.o")
            for f in ${sources[$n]} "${shared[@]}"; do
                mkdir -p "$src/$(dirname "$f")"
                cp "$root/$f" "$src/$f"
                dirs+=("$(dirname "$f")")
                objs+=("${f%.*}.o")
            done
            echo "$n.oct: ${objs[*]}"
            objects+=("${objs[@]}")
        done
        mapfile -t dirs < <(printf '%s\n' "${dirs[@]}" | sort -u)
        echo "INCLUDE_DIRS := . ${dirs[*]}"
        echo "OBJECTS := $(printf '%s\n' "${objects[@]}" | sort -u | tr '\n' ' ')"
    } >"$src/functions.mk"
    local d h
    for d in "${dirs[@]}"; do
        mkdir -p "$src/$d"
        for h in "$root/$d"/*.h; do
            [ -e "$h" ] && cp "$h" "$src/$d/"
        done
    done

    mkdir -p "$outdir"
    tar -C "$stage" --owner=0 --group=0 --numeric-owner --sort=name \
        -czf "$outdir/$name.tar.gz" "$name"
    echo "$outdir/$name.tar.gz"
}

make_matlab() {
    local linux_build="$1" windows_build="$2" outdir="$3"
    local top="$stage/tensorstep"
    mkdir -p "$top"
    local n
    for n in "${oct_names[@]}"; do
        cp "$linux_build/mex/$n.mexa64" "$windows_build/mex/$n.mexw64" "$root/matlab/$n.m" "$top/"
    done
    for n in "${m_names[@]}"; do cp "$root/matlab/$n.m" "$top/"; done
    cp "$root/COPYING" "$top/"
    {
        echo "% tensorstep: tensor-driven diffusion of 3-D single-precision volumes"
        echo "% Version $version $(LC_ALL=C date -u -d "$(release_date)" +%d-%b-%Y)"
        echo "%"
        for n in "${oct_names[@]}" "${m_names[@]}"; do
            printf '%%   %-20s - %s\n' "$n" "$(summary "$n")"
        done
    } >"$top/Contents.m"
    mkdir -p "$outdir"
    local zip
    zip="$(cd "$outdir" && pwd)/tensorstep-$version-matlab.zip"
    rm -f "$zip"
    (cd "$stage" && cmake -E tar cf "$zip" --format=zip tensorstep)
    echo "$zip"
}

# Each package is put together in a folder of its own, removed at the end.
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

case "${1:-}" in
    octave) make_octave "${2:-$root/out/package}" ;;
    matlab)
        if [ $# -lt 3 ]; then
            echo "usage: $0 matlab LINUX_BUILD WINDOWS_BUILD [OUTDIR]" >&2
            exit 2
        fi
        make_matlab "$2" "$3" "${4:-$root/out/package}"
        ;;
    functions)
        for n in "${oct_names[@]}"; do echo "oct $n"; done
        for n in "${m_names[@]}"; do echo "m $n"; done
        ;;
    toolbox-files) toolbox_files ;;
    *)
        sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
        exit 2
        ;;
esac
