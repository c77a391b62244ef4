/*
 * Starts and joins pthreads; running records whether creation succeeded, so joining a thread that
 * never started does nothing.
 */
#include "threads.h"

bool start_thread(Thread& thread, void* (*body)(void* context), void* context)
{
    thread.running = pthread_create(&thread.handle, nullptr, body, context) == 0;
    return thread.running;
}

void join_thread(Thread& thread)
{
    if (thread.running) pthread_join(thread.handle, nullptr);
    thread.running = false;
}
