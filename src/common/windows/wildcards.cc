// Makes the mingw-w64 start-up expand wildcards in the arguments, which
// Windows shells leave to the program.
extern "C" {
int _dowildcard = -1;
}
