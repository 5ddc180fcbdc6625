#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# An exported HTML page in headless chromium, as bench/run.sh measures it:
#   bench/page.sh PAGE.html [RUNS]
# A page around it loads PAGE (an iframe of 1200x900 pixels) and reads the page's own mark of its
# table drawn, the time to the whole page loaded, and two clicks on the level column's header (a
# sort and its reverse). Prints each run's three figures in milliseconds, then their medians.
set -euo pipefail
page=$(realpath "$1")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$page" "$work/page.html"
cat >"$work/player.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><pre id="ms"></pre>
<iframe id="page" src="page.html" style="width: 1200px; height: 900px"></iframe>
<script>
document.getElementById('page').onload = function () {
  var d = this.contentDocument, w = this.contentWindow;
  var marks = w.performance.getEntriesByName('table-drawn'), loaded = w.performance.now();
  var level = d.querySelector('th[data-key="level_min"]'), t0 = w.performance.now();
  level.click();
  level.click();
  document.getElementById('ms').textContent = Math.round(marks.length ? marks[0].startTime : -1) + ' ' +
      Math.round(loaded) + ' ' + Math.round(w.performance.now() - t0);
};
</script></body></html>
HTML
for ((i = 0; i < runs; i++)); do
    timeout 300 chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-breakpad \
        --user-data-dir="$work/profile" --allow-file-access-from-files --dump-dom "file://$work/player.html" \
        2>/dev/null | sed -n 's|.*<pre id="ms">\([0-9 -]*\)</pre>.*|\1|p'
done | tee "$work/ms"
median() { cut -d' ' -f"$1" "$work/ms" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
echo "| HTML page in chromium, $(( $(stat -L -c %s "$page") / 1048576 )) MiB | table drawn $(median 1) ms | page loaded $(median 2) ms | two sorts $(median 3) ms |"
