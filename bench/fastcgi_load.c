/* fastcgi-load [--requests N] [--own-socket] SOCKET PROCS CONCURRENCY SECONDS QUERY -- PROGRAM [ARG...]
 *
 * Measures a FastCGI responder without a web server in front: starts PROCS copies of PROGRAM
 * with a listening socket at SOCKET on their standard input, as a web server starts a FastCGI
 * application (all in one process group), or with --own-socket one copy that opens SOCKET
 * itself, warms them up, then for SECONDS keeps CONCURRENCY connections busy with GET requests
 * of QUERY, one request per connection as lighttpd sends them, and prints one line:
 *
 *   REQUESTS_PER_SECOND P50_MS P99_MS FAILURES CPU_US_PER_REQUEST PEAK_KIB REQUESTS IDLE_KIB
 *
 * CPU is what the program's process group used during the measured seconds (every process of
 * the group, and the children they waited for), read from /proc; PEAK_KIB is the largest
 * VmHWM of any process of the group, sampled every 20 ms; IDLE_KIB the largest VmRSS of any
 * process of the group but the first (or of the first, when it is alone), half a second after
 * the warm-up, before the measured seconds: a worker at idle. A request fails when it is
 * refused, cut short, or answered with another status than 200. The responders are ended
 * (SIGTERM to the group, then SIGKILL) before it returns. Every wait is bounded: a
 * connection's read times out after 10 s, the run stops after SECONDS, and at most 1 << 22
 * requests are made. With --requests N the measured part ends after N requests (or SECONDS,
 * if sooner): with one connection, N requests one after another, so that what the responders
 * do for a given number of requests can be counted from outside (their system calls under
 * strace). */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxRequests = 1 << 22, kMaxLatencies = 1 << 20, kMaxThreads = 256 };

static const char* g_socket;
static char g_query[4096];
static volatile int g_stop;
static volatile long g_requests;
static long g_max_requests = kMaxRequests;
static pid_t g_group;

struct Worker {
  pthread_t thread;
  uint32_t* latencies_us;
  long count;
  long failures;
};

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* One FastCGI name-value pair, lengths below 128 in one byte. */
static size_t PutPair(unsigned char* out, const char* name, const char* value) {
  size_t n = strlen(name), v = strlen(value), at = 0;
  if (n < 128) {
    out[at++] = (unsigned char)n;
  } else {
    out[at++] = (unsigned char)(0x80 | (n >> 24));
    out[at++] = (unsigned char)(n >> 16);
    out[at++] = (unsigned char)(n >> 8);
    out[at++] = (unsigned char)n;
  }
  if (v < 128) {
    out[at++] = (unsigned char)v;
  } else {
    out[at++] = (unsigned char)(0x80 | (v >> 24));
    out[at++] = (unsigned char)(v >> 16);
    out[at++] = (unsigned char)(v >> 8);
    out[at++] = (unsigned char)v;
  }
  memcpy(out + at, name, n);
  memcpy(out + at + n, value, v);
  return at + n + v;
}

static size_t PutHeader(unsigned char* out, int type, size_t length) {
  const unsigned char header[8] = {1, (unsigned char)type, 0, 1, (unsigned char)(length >> 8),
                                   (unsigned char)length, 0, 0};
  memcpy(out, header, 8);
  return 8;
}

/* The bytes of one request: BEGIN_REQUEST (responder, no kept connection), the parameters a
 * web server gives a GET, the end of the parameters and an empty standard input. */
static size_t BuildRequest(unsigned char* out) {
  static const unsigned char begin[8] = {0, 1, 0, 0, 0, 0, 0, 0};
  size_t at = PutHeader(out, 1, 8);
  memcpy(out + at, begin, 8);
  at += 8;
  unsigned char params[8192];
  size_t p = 0;
  p += PutPair(params + p, "GATEWAY_INTERFACE", "CGI/1.1");
  p += PutPair(params + p, "SERVER_PROTOCOL", "HTTP/1.1");
  p += PutPair(params + p, "REQUEST_METHOD", "GET");
  p += PutPair(params + p, "SCRIPT_NAME", "/cgi-bin/kova-webapi");
  p += PutPair(params + p, "QUERY_STRING", g_query);
  p += PutPair(params + p, "REMOTE_ADDR", "127.0.0.1");
  p += PutPair(params + p, "SERVER_ADDR", "127.0.0.1");
  p += PutPair(params + p, "SERVER_NAME", "127.0.0.1");
  p += PutPair(params + p, "HTTP_HOST", "127.0.0.1");
  at += PutHeader(out + at, 4, p);
  memcpy(out + at, params, p);
  at += p;
  at += PutHeader(out + at, 4, 0);
  at += PutHeader(out + at, 5, 0);
  return at;
}

static int Connect(void) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_un address = {0};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", g_socket);
  struct timeval limit = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static int ReadFull(int fd, unsigned char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    got += (size_t)n;
  }
  return 0;
}

/* One whole request on a connection of its own: 0 when answered with status 200. */
static int OneRequest(const unsigned char* request, size_t size) {
  int fd = Connect();
  if (fd < 0) return -1;
  int ok = -1;
  if (write(fd, request, size) != (ssize_t)size) goto done;
  int first = 1, status_ok = 0;
  static __thread unsigned char body[65536 + 256];
  for (;;) {
    unsigned char header[8];
    if (ReadFull(fd, header, 8) != 0) goto done;
    size_t length = ((size_t)header[4] << 8) | header[5];
    size_t total = length + header[6];
    if (ReadFull(fd, body, total) != 0) goto done;
    if (header[1] == 6 && length > 0 && first) {
      first = 0;
      status_ok = length >= 11 && memcmp(body, "Status: 200", 11) == 0;
    }
    if (header[1] == 3) {
      ok = status_ok && length >= 5 && body[4] == 0 ? 0 : -1;
      goto done;
    }
  }
done:
  close(fd);
  return ok;
}

static void* Load(void* argument) {
  struct Worker* worker = argument;
  unsigned char request[16384];
  size_t size = BuildRequest(request);
  while (!g_stop && __atomic_add_fetch(&g_requests, 1, __ATOMIC_RELAXED) <= g_max_requests) {
    double start = Now();
    if (OneRequest(request, size) != 0) ++worker->failures;
    if (worker->count < kMaxLatencies)
      worker->latencies_us[worker->count] = (uint32_t)((Now() - start) * 1e6);
    ++worker->count;
  }
  return NULL;
}

/* CPU ticks of the group's processes and of the children they waited for; the largest VmHWM. */
static void Sample(long long* ticks, long* peak_kib, long* idle_kib) {
  *ticks = 0;
  DIR* proc = opendir("/proc");
  if (proc == NULL) return;
  struct dirent* entry;
  while ((entry = readdir(proc)) != NULL) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[300], text[1024];
    snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    FILE* file = fopen(path, "r");
    if (file == NULL) continue;
    size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[n] = '\0';
    const char* after = strrchr(text, ')');
    if (after == NULL) continue;
    char state;
    int ppid, pgrp;
    unsigned long long skip, utime, stime;
    long long cutime, cstime;
    if (sscanf(after + 2, "%c %d %d %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %lld %lld",
               &state, &ppid, &pgrp, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip,
               &utime, &stime, &cutime, &cstime) != 15 ||
        pgrp != g_group)
      continue;
    *ticks += (long long)(utime + stime) + cutime + cstime;
    snprintf(path, sizeof path, "/proc/%s/status", entry->d_name);
    file = fopen(path, "r");
    if (file == NULL) continue;
    const int first = atoi(entry->d_name) == g_group;
    while (fgets(text, sizeof text, file) != NULL) {
      long kib;
      if (sscanf(text, "VmHWM: %ld kB", &kib) == 1 && kib > *peak_kib) *peak_kib = kib;
      /* idle_kib[0]: the first process's; idle_kib[1]: the largest of the others'. */
      if (idle_kib != NULL && sscanf(text, "VmRSS: %ld kB", &kib) == 1 && kib > idle_kib[!first])
        idle_kib[!first] = kib;
    }
    fclose(file);
  }
  closedir(proc);
}

static int CompareU32(const void* a, const void* b) {
  uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y;
}

static void EndGroup(void) {
  if (g_group <= 0) return;
  kill(-g_group, SIGTERM);
  for (int i = 0; i < 50 && kill(-g_group, 0) == 0; ++i) {
    while (waitpid(-1, NULL, WNOHANG) > 0) {
    }
    usleep(20000);
  }
  kill(-g_group, SIGKILL);
  while (waitpid(-1, NULL, 0) > 0) {
  }
}

int main(int argc, char** argv) {
  int own_socket = 0;
  for (;;) {
    if (argc > 2 && strcmp(argv[1], "--requests") == 0) {
      g_max_requests = atol(argv[2]);
      if (g_max_requests < 1 || g_max_requests > kMaxRequests) {
        fprintf(stderr, "fastcgi-load: --requests 1 to %d\n", kMaxRequests);
        return 2;
      }
      argv += 2;
      argc -= 2;
    } else if (argc > 1 && strcmp(argv[1], "--own-socket") == 0) {
      own_socket = 1;
      argv += 1;
      argc -= 1;
    } else {
      break;
    }
  }
  if (argc < 8 || strcmp(argv[6], "--") != 0) {
    fprintf(stderr,
            "usage: fastcgi-load [--requests N] [--own-socket] SOCKET PROCS CONCURRENCY SECONDS QUERY -- PROGRAM "
            "[ARG...]\n");
    return 2;
  }
  g_socket = argv[1];
  const int procs = atoi(argv[2]);
  const int concurrency = atoi(argv[3]);
  const double seconds = atof(argv[4]);
  snprintf(g_query, sizeof g_query, "%s", argv[5]);
  if (procs < 1 || concurrency < 1 || concurrency > kMaxThreads || seconds <= 0 || seconds > 600) {
    fprintf(stderr, "fastcgi-load: PROCS >= 1, CONCURRENCY 1 to %d, SECONDS up to 600\n", kMaxThreads);
    return 2;
  }
  if (own_socket && procs != 1) {
    fprintf(stderr, "fastcgi-load: --own-socket starts one program\n");
    return 2;
  }
  // The responders' own children outlive them at the end (a worker whose backend ended
  // first): they come to this process, which reaps them, rather than to one that may never,
  // which would keep the group in being until the wait for its end gives up.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int listener = own_socket ? open("/dev/null", O_RDONLY) : socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {0};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", g_socket);
  unlink(g_socket);
  if (listener < 0 || (!own_socket && (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
                                       listen(listener, 1024) != 0))) {
    perror(g_socket);
    return 1;
  }
  for (int i = 0; i < procs; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, g_group);
      dup2(listener, 0);
      close(listener);
      execvp(argv[7], argv + 7);
      perror(argv[7]);
      _exit(127);
    }
    if (pid < 0) {
      perror("fork");
      EndGroup();
      return 1;
    }
    if (g_group == 0) g_group = pid;
    setpgid(pid, g_group);
  }
  close(listener);

  // Ready when a request is answered; then a short warm-up on every connection.
  unsigned char request[16384];
  size_t size = BuildRequest(request);
  int ready = 0;
  for (int i = 0; i < 100 && !ready; ++i) {
    ready = OneRequest(request, size) == 0;
    if (!ready) usleep(100000);
  }
  if (!ready) {
    fprintf(stderr, "fastcgi-load: %s does not answer 200 on %s\n", argv[7], g_socket);
    EndGroup();
    unlink(g_socket);
    return 1;
  }
  for (int i = 0; i < 20 * procs; ++i) OneRequest(request, size);

  struct Worker workers[kMaxThreads];
  long long ticks_before, ticks_after;
  long peak_kib = 0;
  long idle_kib[2] = {0, 0};
  usleep(500000);
  Sample(&ticks_before, &peak_kib, idle_kib);
  const double start = Now();
  for (int i = 0; i < concurrency; ++i) {
    workers[i] = (struct Worker){0};
    workers[i].latencies_us = malloc(sizeof(uint32_t) * kMaxLatencies);
    pthread_create(&workers[i].thread, NULL, Load, &workers[i]);
  }
  while (Now() - start < seconds &&
         __atomic_load_n(&g_requests, __ATOMIC_RELAXED) < g_max_requests) {
    long long ignored;
    usleep(20000);
    Sample(&ignored, &peak_kib, NULL);
  }
  g_stop = 1;
  long total = 0, failures = 0, kept = 0;
  for (int i = 0; i < concurrency; ++i) {
    pthread_join(workers[i].thread, NULL);
    total += workers[i].count;
    failures += workers[i].failures;
    kept += workers[i].count < kMaxLatencies ? workers[i].count : kMaxLatencies;
  }
  const double elapsed = Now() - start;
  Sample(&ticks_after, &peak_kib, NULL);
  uint32_t* all = malloc(sizeof(uint32_t) * (size_t)(kept > 0 ? kept : 1));
  long at = 0;
  for (int i = 0; i < concurrency; ++i) {
    long n = workers[i].count < kMaxLatencies ? workers[i].count : kMaxLatencies;
    memcpy(all + at, workers[i].latencies_us, sizeof(uint32_t) * (size_t)n);
    at += n;
    free(workers[i].latencies_us);
  }
  qsort(all, (size_t)kept, sizeof(uint32_t), CompareU32);
  const double p50 = kept > 0 ? all[kept / 2] / 1000.0 : 0;
  const double p99 = kept > 0 ? all[(kept * 99) / 100] / 1000.0 : 0;
  free(all);
  const double cpu_us = (double)(ticks_after - ticks_before) * 1e6 / (double)sysconf(_SC_CLK_TCK);
  printf("%.1f %.3f %.3f %ld %.1f %ld %ld %ld\n", (double)total / elapsed, p50, p99, failures,
         total > 0 ? cpu_us / (double)total : 0, peak_kib, total,
         idle_kib[1] > 0 ? idle_kib[1] : idle_kib[0]);
  EndGroup();
  unlink(g_socket);
  return 0;
}
