# Cross build for 64-bit ARM (Debian's arm64):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# scripts/test-arm.sh arm64 installs what it needs, builds and runs the suite under the emulator.
# Run the emulated suite only inside its own PID namespace (the script uses unshare; by hand,
# ../shared/tools/pidns ctest --test-dir <build>): a process Qt starts under the emulator can come
# back as pid -1, and kill(-1) as root would signal every process on the machine.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KOV_TARGET_TRIPLE aarch64-linux-gnu)
set(KOV_TARGET_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
