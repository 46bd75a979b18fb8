#!/bin/sh
# Stands in for the recorder child that pkexec would start: writes each argument as one line of the child's line
# protocol, then waits for "q" on its input. Its exit code tells whether "q" came (0) or the input ended without
# it (3). With the single argument --refuse it ends at once with pkexec's code for a refused authentication.
if [ "$1" = "--refuse" ]; then
    exit 126
fi
for line in "$@"; do
    printf '%s\n' "$line"
done
IFS= read -r answer
if [ "$answer" = "q" ]; then
    exit 0
fi
exit 3
