#!/bin/sh
# The storage library exports CreateArbelFromFile and no other symbol of its own.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort -u)
if [ "$symbols" != "CreateArbelFromFile" ]; then
  echo "libArbelDoc.so exports more than CreateArbelFromFile:" >&2
  echo "$symbols" >&2
  exit 1
fi
echo "exports: $symbols"
