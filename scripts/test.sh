#!/usr/bin/env bash
# Builds everything and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
# The web build: the page in headless chromium and the same game under node (scripts/web.sh);
# SHOPFLOOR_WEB_TESTS=0 leaves it out.
[[ "${SHOPFLOOR_WEB_TESTS:-1}" == 0 ]] || "$ROOT/scripts/web.sh" --test
