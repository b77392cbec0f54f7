#!/usr/bin/env bash
# Draws the reference pictures of the golden-image tests again (tests/render/golden), for when
# the game's look changes on purpose. Look at every picture before committing it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build "building the golden-image test" test_golden
SHOPFLOOR_GOLDEN_UPDATE=1 LIBGL_ALWAYS_SOFTWARE=1 "$BUILD/tests/render/test_golden" --gtest_filter='Golden.*'
echo "references written to $ROOT/tests/render/golden:" >&2
ls "$ROOT/tests/render/golden" >&2
