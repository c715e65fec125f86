#pragma once
// What the process does when it is ended through exit() while its threads
// still run.
//
// exit() runs the destructors of the objects with static storage, and some of
// them own threads or what threads use: one that waits for a thread that
// nobody told to stop waits for ever, one that frees what a running thread
// uses breaks that thread. A library may call exit() from any thread at any
// moment (the display layer does when its connection breaks), and a second
// thread may call it at the same moment. While the guard is armed, the first
// of exit's handlers to run tells the program's threads to stop (the
// procedure the program gives), waits for the threads started through
// platform::Thread at most a bounded time in all, and then ends the process
// at once with the status given to exit(), without the static destructors.
// A second exit() meanwhile waits for that end when it comes from another
// thread, and ends the process at once when it comes from the same thread
// (a handler that calls exit() again).
//
// The end waits for nothing a thread can hold: a thread that calls exit()
// meanwhile is not waited for (it never runs on), and of the standard
// streams only those that no other thread holds are flushed. Neither the
// thread that ends the process nor one that calls exit() meanwhile runs on,
// so both count as ended for every thread that waits for them
// (platform::Thread::Ended): such a wait ends at once.
//
// An exit while the guard is disarmed (the program stopped its threads
// itself, as on the ordinary way out) runs as ever, and so does the exit of
// a child forked while it was armed: the guard belongs to the process that
// armed it.

namespace platform {

// Tells the program's threads to stop: sets events only, takes no lock a
// thread may hold for long and calls no window system, since the thread that
// calls exit() may hold the one and have lost the other.
using ExitStopProc = void (*)();
// Writes out what the threads left behind once they had their time, under
// the same rules.
using ExitFinishProc = void (*)();

// Arms the guard and registers its handler with exit() (once more): exit()
// runs its handlers in the reverse order of their registration, so the
// handler runs before the destructors of the static objects made up to now.
// Call it again once more such objects exist (the handler then runs before
// theirs too). waitMs bounds the wait for the threads. finish, when given,
// runs once that wait is over, just before the end (a log's last lines).
void ArmExitGuard(ExitStopProc tellThreadsToStop, int waitMs, ExitFinishProc finish = nullptr);
// The program's threads have ended: exit() runs as ever from now on.
void DisarmExitGuard();
bool ExitGuardArmed();

// The guard's end of the process for exit(status), for a program that
// provides exit() itself so that the guard comes before every handler
// (program_exit.cpp): ends the process while the guard is armed, and
// returns at once (for the ordinary exit) while it is not or in a forked
// child.
void EndProcessIfGuarded(int status);

// A write to a connection whose other end has gone (the display server's
// socket, a pipe) fails with EPIPE instead of raising SIGPIPE, whose default
// action would end the program at once, before the display layer reports
// the broken connection and the program ends through the guard. Call at the
// program's start, before any thread.
void IgnoreBrokenPipes();

}  // namespace platform
