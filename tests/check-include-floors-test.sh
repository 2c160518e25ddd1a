#!/usr/bin/env bash
# tests/check-include-floors.sh catches what it is for: on a copy of the
# sources, each include below is added on its own, and the check must fail
# naming it; the copy as it is must pass.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
check=$root/tests/check-include-floors.sh
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for folder in host_interface resources toolkit parameters panel plugin host; do
    cp -R "$root/$folder" "$copy/"
done

fail=0
"$check" "$copy" >/dev/null || { echo "FAIL: the sources as they are do not pass"; fail=1; }

# file | the include added to it | words the check's failure must hold
cases=(
    'host/imageio/image_format.h|host/program/command_line.h|host/program/ is not a floor below host/imageio/'
    'host/imageio/image_format.h|parameters/gamma_parms.h|outside the image layer'
    'host/run/file_pipeline.cpp|host/panel_window/panel_layout.h|host/panel_window/ is not a floor below host/run/'
    'host/driver/effect_driver.h|host/run/file_pipeline.h|host/run/ is not a floor below host/driver/'
    'host/run/page_plan.h|host/run/file_pipeline.h|include each other'
    'host/run/file_pipeline.cpp|host/imageio/format_openers.h|which only host/imageio/ includes'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r file include words <<<"$entry"
    cp "$copy/$file" "$copy/$file.kept"
    echo "#include \"$include\"" >>"$copy/$file"
    if output=$("$check" "$copy" 2>&1); then
        echo "FAIL: $file including $include passed the check"
        fail=1
    elif ! grep -qF "$words" <<<"$output"; then
        echo "FAIL: $file including $include: the check did not say \"$words\":"
        echo "$output"
        fail=1
    fi
    mv "$copy/$file.kept" "$copy/$file"
done

[ "$fail" = 0 ] && echo "include floors: every breakage caught"
exit $fail
