#!/bin/sh
# The demo: stores values of several kinds in FILE, a copy of sample-settings.xml, with the arbel
# tool, then prints the tree of keys. `cmake --workflow --preset demo` runs it with the built tool,
# and the tool's tests check that it prints the tree the README shows.
# Usage: demo.sh ARBEL FILE
set -e
arbel=$1
file=$2
"$arbel" "$file" set '\Window\Left' 120 --as int
"$arbel" "$file" set '\Window\Maximized' true --as bool
"$arbel" "$file" set '\Editor\Zoom' 1.5 --as float
"$arbel" "$file" set '\Editor\Background' clCream --as color
"$arbel" "$file" set '\Editor\Selection' 4,2,9,2 --as rect
"$arbel" "$file" set '\User\Name' 'Zoë' --as wide
"$arbel" "$file" set '\Recent\File' 'notes & plans.txt' --append
"$arbel" "$file" tree
