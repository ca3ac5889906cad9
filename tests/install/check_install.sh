#!/usr/bin/env bash
# Installs the build, stripped as the package is, into a scratch prefix and
# checks what lands there: the files of the package, the pruned packer
# modules, the notices, and that the installed runtime and packer still pack
# a tree the way the application runs them, with every output style and
# every switch the application passes.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "$*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" --strip >/dev/null
for file in bin/lumbrel libexec/lumbrel/node share/lumbrel/repomix/bin/repomix.cjs share/lumbrel/service/packer-service.cjs share/lumbrel/service/kept-work.cjs \
            share/applications/app.lumbrel.Lumbrel.desktop share/metainfo/app.lumbrel.lumbrel.metainfo.xml \
            share/icons/hicolor/scalable/apps/app.lumbrel.Lumbrel.svg \
            share/doc/lumbrel/copyright share/doc/lumbrel/changelog.gz share/man/man1/lumbrel.1.gz; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done

# ---- Desktop integration -----------------------------------------------------------
# No file type is claimed: claiming folders or text made Lumbrel their default.
! grep -q '^MimeType=' "$prefix/share/applications/app.lumbrel.Lumbrel.desktop" \
    || fail "the desktop entry claims file types"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/app.lumbrel.Lumbrel.desktop"
fi
if command -v appstreamcli >/dev/null; then
    # The addresses in it are placeholders that need not answer yet.
    report=$(appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/app.lumbrel.lumbrel.metainfo.xml" 2>&1) \
        || fail "$report"
fi

# ---- Stripped, pruned, and every package named in the copyright file ---------------
for binary in bin/lumbrel libexec/lumbrel/node; do
    ! readelf -S "$prefix/$binary" | grep -qE '\.symtab|\.debug_' || fail "not stripped: $binary"
done
modules="$prefix/share/lumbrel/node_modules"
leftovers=$(find "$prefix/share/lumbrel/repomix" "$modules" \
    \( -name '*.d.ts' -o -name '*.d.mts' -o -name '*.d.cts' -o -name '*.js.map' -o -name '*.mjs.map' -o -name '*.cjs.map' \
       -o -iname 'readme.md' -o -iname 'changelog.md' -o -type d \( -name test -o -name tests -o -name examples \) \) | head -5)
[ -z "$leftovers" ] || fail "not pruned: $leftovers"
# Nothing in the packer's trees is run by itself: no executable bits, no "#!" lines.
runnable=$(find "$prefix/share/lumbrel/repomix" "$modules" -type f -perm /111 | head -3)
[ -z "$runnable" ] || fail "executable: $runnable"
shebang=$(grep -rlI --include='*' -m1 '^#!' "$prefix/share/lumbrel/repomix" "$modules" | head -3 || true)
[ -z "$shebang" ] || fail "still names an interpreter: $shebang"
copyright="$prefix/share/doc/lumbrel/copyright"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" \
    || fail "the copyright file is not in Debian's machine-readable format"
count=0
while IFS= read -r manifest; do
    package=${manifest#"$modules/"}
    package=${package%/package.json}
    case $package in
    node-*-*) grep -q '^Files: usr/libexec/lumbrel/node$' "$copyright" || fail "the runtime is not in the copyright file" ;;
    *) grep -qE "^( |Files: )usr/share/lumbrel/node_modules/$package/\*$" "$copyright" \
           || fail "not in the copyright file: $package" ;;
    esac
    ls "$(dirname "$manifest")" | grep -qiE '^(licen[cs]e|copying)' \
        || grep -q '"license"' "$manifest" || fail "neither licence file nor licence field: $package"
    count=$((count + 1))
done < <(find "$modules" -name package.json | grep -E '/node_modules/(@[^/]+/)?[^/@][^/]*/package\.json$')
[ "$count" -gt 50 ] || fail "only $count packages found under $modules"

# ---- The installed packer packs, as the application runs it --------------------------
# A private work folder as the current directory and the configuration home,
# the selection copied into a staging folder, no Node settings of the user's.
work="$prefix/work"
mkdir -m 700 "$work"
staging="$prefix/tmp/repomix-temp-$(cat /proc/sys/kernel/random/uuid | tr a-z A-Z)"
mkdir -p "$staging/project/src"
cat >"$staging/project/src/answer.js" <<'EOF'
// The answer, computed once.
const answer = 42;


function ask() {
    return answer; // always the same
}
EOF
printf 'def twice(x):\n    # doubles\n    return 2 * x\n' >"$staging/project/src/twice.py"
printf '# Notes\n\nShip it.\n' >"$staging/notes.md"
# A private key, which the security check keeps out of the bundle.
printf -- '-----BEGIN RSA PRIVATE KEY-----\n%s\n%s\n-----END RSA PRIVATE KEY-----\n' \
    MIIEpAIBAAKCAQEA3Tz2mr7SZiAMfQyuvBjM9Oi6Z1eAQD2nf1y6o5xWz7iWmVbQ \
    k8D4L0rUZ1xI3jZQyZ0LrS8k1wQn9Zp7mK1v0Zl9+ExampleExampleExample12 \
    >"$staging/project/credentials"

pack() { # pack <output> <arguments...>: runs the packer and prints its report
    local output=$1
    shift
    (cd "$work" && env -u NODE_OPTIONS -u NODE_PATH XDG_CONFIG_HOME="$work" NO_COLOR=1 \
        "$prefix/libexec/lumbrel/node" "$prefix/share/lumbrel/repomix/bin/repomix.cjs" \
        --output "$output" "$@" --verbose "$staging" </dev/null) \
        || fail "the installed packer failed with: $*"
}
expect() { # expect <file> <what> <pattern>...: the file holds every pattern
    local file=$1 what=$2 pattern
    shift 2
    for pattern; do grep -qE -- "$pattern" "$file" || { head -40 "$file" >&2; fail "$what: no \"$pattern\""; }; done
}
refuse() { # the same, for patterns the file must not hold
    local file=$1 what=$2 pattern
    shift 2
    for pattern; do ! grep -qE -- "$pattern" "$file" || { head -40 "$file" >&2; fail "$what: \"$pattern\" stayed"; }; done
}

# Plain, with everything the defaults add, and the security check keeping the key out.
report=$(pack "$work/plain.txt" --style plain)
grep -q "Total Files: 3 files" <<<"$report" || { tail -20 <<<"$report"; fail "plain: not the three clean files"; }
grep -qE "Total Tokens: [1-9]" <<<"$report" || fail "plain: no token count"
expect "$work/plain.txt" plain "File Summary" "Directory Structure" "const answer = 42;"
refuse "$work/plain.txt" plain "BEGIN RSA PRIVATE KEY"

# XML with every switch the application has: no security check lets the key
# in; comments, empty lines, the structure and the ignored files go; lines are numbered.
pack "$work/bundle.xml" --style xml --no-file-summary --no-directory-structure --remove-empty-lines \
    --remove-comments --output-show-line-numbers --no-security-check --ignore '**/*.py,notes.md' >/dev/null
expect "$work/bundle.xml" xml '<file path="project/src/answer.js">' "BEGIN RSA PRIVATE KEY" '^ *[0-9]+: *const answer = 42;'
refuse "$work/bundle.xml" xml "The answer, computed once|always the same|doubles" "<directory_structure>|twice|Ship it" '^ *[0-9]+: *$'

# Markdown with comments removed from a language the parser knows by its grammar.
pack "$work/bundle.md" --style markdown --remove-comments >/dev/null
expect "$work/bundle.md" markdown '^```' 'return 2 \* x'
refuse "$work/bundle.md" markdown "# doubles"

echo "installed tree: $count packages listed, stripped, pruned, packs in every style"
