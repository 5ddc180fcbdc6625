#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the arrows between the source folders (one folder stands on another when a file of it
includes a header of the other) and checks the house they make:

- the core's floors stand on lower floors only: text, scan, storage, kept, texts, model;
- a feature (every other folder of the core) stands on the floors, never on another feature;
- a feature window (every folder of src/gui but common and shell) stands on its own feature of the
  core, the core's floors and gui/common, never on another feature or window; shell is on top;
- the core includes nothing of the windows or of Qt;
- no circle anywhere.

A few arrows across are meant and named below with the reason. Prints the arrows (or, with --dot,
a Graphviz drawing of them) and exits 1 on any break of these rules.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
CORE_FLOORS = ['text', 'scan', 'storage', 'kept', 'texts', 'model']
GUI_GROUND, GUI_TOP = 'gui/common', 'gui/shell'
# Arrows across that are part of the design.
ALLOWED = {
    # An export and a query work on the items a base's records parse into.
    ('core/export', 'core/items'): 'exports write the parsed items',
    ('core/query', 'core/items'): 'a query matches parsed items',
    # The item table window is where a player queries, exports and comments the items he sees.
    ('gui/items', 'core/query'): 'the table\'s query bar',
    ('gui/items', 'core/export'): 'the table\'s export',
    ('gui/items', 'core/comments'): 'the record view corrects and removes comments',
    ('gui/items', 'core/versions'): 'the record view removes a version',
    # The import window starts and stops the following of the log it names.
    ('gui/import', 'gui/follow'): 'the import window drives the following of its log',
    ('gui/import', 'core/follow'): 'the import window drives the following of its log',
}
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]', re.M)


def folder_of(path):
    rel = os.path.relpath(path, ROOT).split(os.sep)
    return '/'.join(rel[:2]) if rel[0] in ('core', 'gui') and len(rel) > 2 else rel[0]


def arrows():
    found, qt_in_core = {}, []
    for top in ('core', 'gui', 'app', 'cli'):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(folder, name)
                source = folder_of(path)
                with open(path, encoding='utf-8') as f:
                    text = f.read()
                for kind, header in INCLUDE.findall(text):
                    if source.startswith('core/') and kind == '<' and header.startswith('Q'):
                        qt_in_core.append(os.path.relpath(path, ROOT) + ': <' + header + '>')
                    parts = header.split('/')
                    if kind == '"' and parts[0] in ('core', 'gui') and len(parts) > 2:
                        target = parts[0] + '/' + parts[1]
                        if target != source:
                            found.setdefault((source, target), os.path.relpath(path, ROOT))
    return found, qt_in_core


def rank(folder):
    """The floor a folder stands on: lower numbers are lower floors."""
    side, _, name = folder.partition('/')
    if side == 'core':
        return CORE_FLOORS.index(name) if name in CORE_FLOORS else len(CORE_FLOORS)
    if side == 'gui':
        base = len(CORE_FLOORS) + 1
        return base if folder == GUI_GROUND else base + 2 if folder == GUI_TOP else base + 1
    return len(CORE_FLOORS) + 4  # the programs


def is_feature(folder):
    side, _, name = folder.partition('/')
    if side == 'core':
        return name not in CORE_FLOORS
    return side == 'gui' and folder not in (GUI_GROUND, GUI_TOP)


def breaks(found, qt_in_core):
    out = ['the core includes Qt: ' + q for q in qt_in_core]
    for (source, target), where in sorted(found.items()):
        if (source, target) in ALLOWED:
            continue
        if source.startswith('core/') and not target.startswith('core/'):
            out.append(f'{source} -> {target}: the core includes a window ({where})')
        elif rank(target) > rank(source):
            out.append(f'{source} -> {target}: a floor stands on one above it ({where})')
        elif is_feature(source) and is_feature(target):
            own = source.partition('/')[2] == target.partition('/')[2]
            if not (own and source.startswith('gui/') and target.startswith('core/')):
                out.append(f'{source} -> {target}: a feature stands on another ({where})')
    # Circles: a depth-first walk over the arrows.
    graph = {}
    for source, target in found:
        graph.setdefault(source, []).append(target)
    state, stack = {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, [])):
            if state.get(nxt) == 1:
                out.append('a circle: ' + ' -> '.join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return out


def main():
    found, qt_in_core = arrows()
    if '--dot' in sys.argv[1:]:
        print('digraph layers {\n  rankdir=BT;')
        for source, target in sorted(found):
            style = ' [style=dashed]' if (source, target) in ALLOWED else ''
            print(f'  "{source}" -> "{target}"{style};')
        print('}')
    else:
        for (source, target) in sorted(found):
            print(f'{source} -> {target}')
    problems = breaks(found, qt_in_core)
    for p in problems:
        print('layers: ' + p, file=sys.stderr)
    if not problems:
        print(f'layers: {len(found)} arrows between folders, no circle, every floor on lower ones',
              file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
