// A routine whose file the build records in a directory longer than the line
// lookup's path buffer (see this folder's CMakeLists.txt).
int routine_in_a_long_directory(int value) {
    return value * 7 + 3;
}
