/* A library that must never be loaded: copied into a test's working
 * directory under the names of the libraries a program needs, it marks the
 * directory and ends the process as soon as the loader runs it. */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void hijacked(void) {
  int fd = open("HIJACKED", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    (void)!write(fd, "loaded\n", 7);
    close(fd);
  }
  _exit(97);
}
