#!/usr/bin/env bash
# Checks that the C++ lines changed since a base revision follow .clang-format; prints the fix when not.
# Usage: tools/format/check-format.sh [BASE]   (BASE defaults to HEAD: the uncommitted changes).
# Only changed lines are checked, so older files keep their layout until someone edits them.
set -euo pipefail
cd "$(dirname "$0")/../.."
base=${1:-HEAD}
if ! command -v git-clang-format >/dev/null || ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "check-format: skipped (no git-clang-format or no revision $base)"
  exit 0
fi
out=$(git-clang-format --quiet --diff --extensions cpp,h "$base" -- . 2>&1 || true)
if [ -n "$out" ] && [ "$out" != "no modified files to format" ] && [ "$out" != "clang-format did not modify any files" ]; then
  echo "$out"
  echo "check-format: the lines above do not follow .clang-format (fix: stage the change, then git clang-format $base)"
  exit 1
fi
echo "check-format: changed lines since $base follow .clang-format"
