#!/usr/bin/env python3
"""Fails when the project's modules include each other in a circle: x.h and x.cpp are one
module, and a module depends on every module whose header it includes. A circle means that no
part of it can be read, tested or replaced without the others.

Usage: .ci/include_circles.py [SOURCE_DIR]"""
import os, re, subprocess, sys
root = sys.argv[1] if len(sys.argv) > 1 else '.'
files = subprocess.run(['git','-C',root,'ls-files','*.h','*.cpp'],capture_output=True,text=True).stdout.split()
mod = lambda f: os.path.splitext(f)[0]
graph = {}
for f in files:
    m = mod(f); graph.setdefault(m, set())
    for line in open(os.path.join(root,f)):
        g = re.match(r'#include "([^"]+)"', line)
        if not g: continue
        inc = g.group(1)
        cand = [inc, os.path.join(os.path.dirname(f), inc)]
        for c in cand:
            if c in files:
                if mod(c) != m: graph[m].add(mod(c))
                break
# Tarjan SCC
index = {}; low = {}; stack = []; on = set(); sccs = []; i = [0]
sys.setrecursionlimit(10000)
def strong(v):
    index[v] = low[v] = i[0]; i[0] += 1; stack.append(v); on.add(v)
    for w in graph.get(v, ()):
        if w not in index: strong(w); low[v] = min(low[v], low[w])
        elif w in on: low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v: break
        if len(comp) > 1: sccs.append(comp)
for v in list(graph):
    if v not in index: strong(v)
for c in sccs:
    print('circle of includes:', ' '.join(sorted(c)))
print(f'includes: {len(graph)} modules, {len(sccs)} circles')
sys.exit(1 if sccs else 0)
