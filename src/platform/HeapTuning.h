#pragma once

namespace platform {

// The editor's undo engine reads the whole text after every word. On a long message glibc would
// give each such buffer back to the system and map a fresh one for the next (a little larger
// each time, so always by mmap), and the page faults would cost more than the work. Freed
// buffers of up to 32 MB stay in the heap for reuse instead. Process-wide: call once at start.
void keepLargeTextBuffers();

} // namespace platform
