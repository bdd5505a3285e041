#pragma once

/* The creation semaphore of the current platform root (see QuispPageName_resolve). Not part of
 * the interface. */

#include <semaphore.h>
#include <stdint.h>

/* Opens the creation semaphore; its name goes to `name` (QUISP_PAGE_NAME_MAX bytes). */
sem_t* quispCreateLock_open(char* name);
/* The descriptor that holds the marks of the semaphore `name`; -1 when its file cannot be opened
 * (the wait is then bounded without recovery). */
int quispCreateLock_openMarks(const char* name);
/* Takes the creation semaphore, waiting until `deadlineMs` on the monotonic clock (0: for 5
 * seconds); 1 when taken, 0 (logged, errno set) when not. */
int quispCreateLock_wait(sem_t* sem, int marks, int64_t deadlineMs);
/* Drops the mark and closes the descriptor of quispCreateLock_openMarks(). */
void quispCreateLock_closeMarks(int marks);
