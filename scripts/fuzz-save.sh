#!/usr/bin/env bash
# Builds the save-file fuzz target with clang and runs it for a bounded time (scripts/fuzz.sh).
# Usage: scripts/fuzz-save.sh [seconds]   (default 60)
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz.sh" save "$@"
