// In a page, the module's memory is all there from its start: nothing to fault in.
#include "memory_hints.h"

void fault_in(void*, size_t) {}
