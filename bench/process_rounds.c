/* process-rounds ROUNDS WARMUP COMMAND-LIST: runs each command once per round, the commands
 * one after another in every round (so that what disturbs the machine falls on all of them
 * alike), and prints one line per command, tab-separated:
 *   NAME  MEDIAN_NS  LOW_NS  HIGH_NS  PEAK_KIB
 * the median wall time of the rounds, the spread as the fastest and the slowest quarter's
 * edges (25th and 75th percentiles), and the largest resident size any round reached.
 * COMMAND-LIST is NAME PROGRAM [ARG...], the commands separated by ":::". Each command's
 * standard output and error go to /dev/null; WARMUP rounds run first and are not counted.
 * A command that fails (non-zero status, a signal) fails the run: exit 1. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxCommands = 16, kMaxRounds = 1000 };

struct Command {
  const char* name;
  char** argv;
  double ns[kMaxRounds];
  long peak_kib;
};

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

/* One run: its wall time in *ns and its peak size in *kib; 0 when it succeeded. */
static int RunOnce(char** argv, double* ns, long* kib) {
  double start = Now();
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) return -1;
  *ns = Now() - start;
  *kib = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: process-rounds ROUNDS WARMUP NAME PROGRAM [ARG...] [::: NAME ...]\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  int warmup = atoi(argv[2]);
  if (rounds < 1 || rounds > kMaxRounds || warmup < 0) {
    fprintf(stderr, "process-rounds: ROUNDS must be 1 to %d, WARMUP 0 or more\n", kMaxRounds);
    return 2;
  }
  static struct Command commands[kMaxCommands];
  int count = 0;
  for (int i = 3; i < argc;) {
    if (count == kMaxCommands || i + 1 >= argc) {
      fprintf(stderr, "process-rounds: each command needs a name and a program (at most %d)\n",
              kMaxCommands);
      return 2;
    }
    commands[count].name = argv[i];
    commands[count].argv = argv + i + 1;
    int end = i + 1;
    while (end < argc && strcmp(argv[end], ":::") != 0) ++end;
    argv[end < argc ? end : argc] = NULL;  /* argv[argc] is NULL already */
    ++count;
    i = end + 1;
  }
  for (int round = -warmup; round < rounds; ++round) {
    for (int c = 0; c < count; ++c) {
      double ns;
      long kib;
      int status = RunOnce(commands[c].argv, &ns, &kib);
      if (status != 0) {
        fprintf(stderr, "process-rounds: %s failed (status %d)\n", commands[c].name, status);
        return 1;
      }
      if (round < 0) continue;
      commands[c].ns[round] = ns;
      if (kib > commands[c].peak_kib) commands[c].peak_kib = kib;
    }
  }
  for (int c = 0; c < count; ++c) {
    double* ns = commands[c].ns;
    qsort(ns, rounds, sizeof ns[0], Compare);
    printf("%s\t%.0f\t%.0f\t%.0f\t%ld\n", commands[c].name, ns[rounds / 2], ns[rounds / 4],
           ns[(rounds * 3) / 4], commands[c].peak_kib);
  }
  return 0;
}
