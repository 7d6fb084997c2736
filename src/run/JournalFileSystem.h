#pragma once

#include <QString>

// The journal's way to its files: SQLite's own file layer for the platform, except that the
// write-ahead log is written through a shared mapping of a window of it (1 MB, its disk space
// taken and its pages made ready when the window moves on) instead of a write call per frame.
//
// The journal commits one outcome at a time, each a page or two of the log, so the write call
// and the kernel's work per page were most of what a recorded outcome costs the run. What goes
// into the mapping is in the file's pages at once: a killed process loses nothing of a commit
// that returned, as before. A full disk shows when the window moves, as SQLite's "disk full".
namespace JournalFileSystem {

// The name to open a database with (the "vfs" query of an SQLite file URI); registers
// the layer on first use. Empty when SQLite refused it.
QString name();

} // namespace JournalFileSystem
