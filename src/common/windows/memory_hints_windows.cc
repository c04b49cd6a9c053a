// Windows takes no hints here: its heap commits pages as they are touched.
#include "memory_hints.h"

void fault_in(void*, size_t) {}
