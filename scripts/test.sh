#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs the whole test suite: the
# unit tests and the fuzz corpora once more under AddressSanitizer and UBSan, the worker tests
# under ThreadSanitizer, then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# Memory faults in the logic (the tree's re-entrant fills above all) show only under ASan.
cmake --preset asan -DZINTARO_BUILD_BENCH=OFF -DZINTARO_BUILD_SERVER=OFF
fuzz_targets=(LineReaderFuzz PackageFuzz M3uFuzz PlsFuzz XspfFuzz QueueFileFuzz SettingsFuzz
    LanguageFuzz UpdateListFuzz ResolverAnswerFuzz ParameterTextFuzz PlaylistTreeFuzz
    DirectoryAnswerFuzz IcyFuzz)
cmake --build --preset asan --target zintaro_unit_tests "${fuzz_targets[@]/#/zintaro_fuzz_}"
ASAN_OPTIONS=detect_leaks=1 ./build-asan/tests/zintaro_unit_tests --gtest_brief=1
# Each reader's seeds, with the corpus folders CMake gives them.
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -R '^fuzz\.replay\.' --output-on-failure

# Races between the download workers and the UI thread show only under TSan; Debian's Qt is
# not built for it, so these tests link no Qt.
cmake --preset tsan -DZINTARO_BUILD_BENCH=OFF -DZINTARO_BUILD_SERVER=OFF
cmake --build --preset tsan --target zintaro_worker_tests
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/zintaro_worker_tests --gtest_brief=1

cmake --preset ci
cmake --build --preset ci
ensure_display
ctest --preset ci
