# Cross build for 32-bit ARM, hard float (Debian's armhf):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# scripts/test-arm.sh armhf installs what it needs, builds and runs the suite under the emulator.
# Run the emulated suite only inside its own PID namespace (the script uses unshare; by hand,
# ../shared/tools/pidns ctest --test-dir <build>): a process Qt starts under the emulator can come
# back as pid -1, and kill(-1) as root would signal every process on the machine.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KOV_TARGET_TRIPLE arm-linux-gnueabihf)
set(KOV_TARGET_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
