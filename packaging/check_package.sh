#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as Debian's tools would:
#   packaging/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

dpkg -x "$deb" "$work/root"
desktop-file-validate "$work"/root/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$work"/root/usr/share/metainfo/*.metainfo.xml
# "Open With" offers the program for submissions: the entry takes files and names their types.
for type in application/vnd.openxmlformats-officedocument.wordprocessingml.document application/pdf application/zip; do
    grep -q "^MimeType=.*$type;" "$work"/root/usr/share/applications/uk.ac.brinmoor.grading.desktop || {
        echo "the desktop entry does not open $type" >&2
        exit 1
    }
done
grep -q '^Exec=brinmoor-grading %F$' "$work"/root/usr/share/applications/uk.ac.brinmoor.grading.desktop || {
    echo "the desktop entry does not pass the files it is given" >&2
    exit 1
}
# The manual pages as man and lexgrog read them (lintian runs the same): a NAME, and no warnings.
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    lexgrog "$page" >/dev/null || {
        echo "lexgrog finds no NAME in $(basename "$page")" >&2
        exit 1
    }
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || {
        echo "man --warnings on $(basename "$page"):" >&2
        echo "$warnings" >&2
        exit 1
    }
done
"$work/root/usr/bin/brinmoor-grading" --version
# Errors fail the package; warnings and notes are shown.
lintian --tag-display-limit 0 --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1

"$work/root/usr/bin/brinmoor-grade" --version
# The unpacked program finds the logo in its data folder: the receipt carries the image.
"$work/root/usr/bin/brinmoor-grade" --receipts "$work/receipts" --course CS101 --lecturer "Dr. Check" \
    "$source/examples/S1001.docx" >/dev/null
pdfimages -list "$work/receipts/S1001.pdf" | grep -q ' image ' || {
    echo "the installed program's receipt has no logo" >&2
    exit 1
}
# ...and its PDF text helper in libexec/: the PDF is marked, not refused.
"$work/root/usr/bin/brinmoor-grade" --json "$source/examples/S1004.pdf" | grep -q '"grade": [1-9]' || {
    echo "the installed program cannot read a PDF" >&2
    exit 1
}
echo "package checks passed"
