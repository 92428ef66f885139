/* OKAYEXIT and NOGOEXIT: a confirmation program with a fixed verdict.
 *
 * Both programs are built from this file; the build gives each its exit
 * code as VERDICT_EXIT_CODE (1 = the case passes, 0 = it fails). They read
 * no arguments, no environment and no streams, and open nothing: the exit
 * status is their whole answer. */
#ifndef VERDICT_EXIT_CODE
#error "VERDICT_EXIT_CODE must be given by the build (1 for OKAYEXIT, 0 for NOGOEXIT)"
#endif

int main(void) { return VERDICT_EXIT_CODE; }
