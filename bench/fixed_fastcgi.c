/* bench_fixed_fastcgi FILE: a FastCGI responder (libfcgi) that answers every request with the
 * bytes of FILE, read once at start: the CGI header lines and the body of an answer that the
 * module gave. The floor of the web path: the protocol and the web server, without the host,
 * the module or the stand-ins. */
#include <fcgiapp.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bench_fixed_fastcgi FILE\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) {
    perror(argv[1]);
    return 2;
  }
  static char answer[1 << 20];
  size_t size = fread(answer, 1, sizeof answer, in);
  fclose(in);
  if (FCGX_Init() != 0) return 2;
  FCGX_Request request;
  FCGX_InitRequest(&request, 0, 0);
  while (FCGX_Accept_r(&request) == 0) {
    FCGX_PutStr(answer, (int)size, request.out);
    FCGX_Finish_r(&request);
  }
  return 0;
}
