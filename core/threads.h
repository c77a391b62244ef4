// Threads, started one way everywhere: the read-ahead, the write-behind and
// the workers. A thread that cannot be had is a false return, never an
// exception; the caller goes on without it.
#pragma once

#include <pthread.h>

struct Thread {
    pthread_t handle{};
    bool running = false;
};

// Runs body(context) on a new thread; false where none can be had.
bool start_thread(Thread& thread, void* (*body)(void* context), void* context);

// Waits for the thread to end, if it was started.
void join_thread(Thread& thread);
