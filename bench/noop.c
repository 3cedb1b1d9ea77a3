/* The floor of a request through the host: a process that starts and ends doing nothing. */
int main(void) { return 0; }
