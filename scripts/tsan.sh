#!/usr/bin/env bash
# Builds the concurrency tests with ThreadSanitizer in a build dir of its own
# ($NORVIK_TSAN_BUILD_DIR, default ./build-tsan) and runs them: the worker
# thread's and the serial executor's, the parameter
# protocol's, the logical device's, the BLE layer's with the simulated
# radio's callback threads, and the USB half's, the USB detector's and the
# device manager's with the hot-plug, notification and executor threads, the
# connection control's, and the USB detection and USB notification workers
# of the driver layer and the USB device object, and the BlueZ backend's bus
# and callback threads against the stand-in daemon. Any data race reported
# fails the run (scripts/tsan-suppressions.txt lists what is not ours).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVIK_TSAN_BUILD_DIR:-$root/build-tsan}"
flags="-fsanitize=thread -g -O1"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORVIK_BUILD_BENCHMARKS=OFF -DNORVIK_JUCE_CORE_ONLY=ON -DNORVIK_WERROR=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
tests=(
  foundation/norvik_foundation_tests
  kalvostar-communication-backend/protocol/kalvostar_protocol_concurrency_tests
  kalvostar-communication-backend/devices/kalvostar_devices_concurrency_tests
  simulation/ble-radio/norvik_sim_ble_radio_tests
  kalvostar-communication-backend/ble/kalvostar_ble_tests
  kalvostar-communication-backend/ble/kalvostar_ble_bluez_tests
  kalvostar-communication-backend/ble/kalvostar_ble_end_to_end_tests
  app/views/connection/norvik_connection_concurrency_tests
  kalvostar-communication-backend/devices/usb/kalvostar_usb_devices_tests
  kalvostar-communication-backend/devices/manager/kalvostar_device_manager_tests
  kalvostar-communication-backend/devices/manager/kalvostar_device_manager_end_to_end_tests
  device-layer/tests/nvk_driver_backend_tests
  kalvostar-communication-backend/usb/tests/kalvostar_usb_tests
)
cmake --build "$build" --target "${tests[@]##*/}"
for test in "${tests[@]}"; do
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}" \
    "$build/$test"
done
