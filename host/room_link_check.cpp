// The main of each room's link check (CMakeLists.txt): the room's library is linked whole
// beside it, with only the rooms and libraries it names, so that the program links only while
// every file of the room needs nothing else.
int main() { return 0; }
