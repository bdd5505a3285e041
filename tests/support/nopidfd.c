/* Preloaded into every test program run under qemu-user (scripts/test-arm.sh).
 *
 * Qt's process launcher asks the kernel whether it can wait on a process descriptor
 * (waitid(P_PIDFD, ...) through syscall()) and, if so, starts children with clone(CLONE_PIDFD).
 * qemu-user 7.2 passes the question to the kernel but does not carry out CLONE_PIDFD for its guest,
 * so QProcess is left with pid -1, and its kill() or terminate() then signals every process the
 * user may signal. Answering the question with ENOSYS makes Qt use its classic fork and SIGCHLD path.
 *
 * LD_PRELOAD is taken out of the environment again once this is loaded: programs of the build
 * machine that a test starts (python3, cmake) would otherwise be asked to load a library of
 * another architecture. Target programs a test starts go through the emulator, which sets it
 * again for them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

__attribute__((constructor)) static void forgetPreload(void)
{
    unsetenv("LD_PRELOAD");
}

long syscall(long number, ...)
{
    /* The system call's arguments are machine words: pass on six of them as they came. */
    long arguments[6];
    va_list list;
    int i;
    va_start(list, number);
    for (i = 0; i < 6; ++i)
        arguments[i] = va_arg(list, long);
    va_end(list);

    if (number == SYS_waitid && (int)arguments[0] == P_PIDFD) {
        errno = ENOSYS;
        return -1;
    }
    static long (*next)(long, ...);
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}
