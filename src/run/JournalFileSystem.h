#pragma once

#include <QString>

// The journal's way to its files: SQLite's own file layer for the platform, except that
// each frame of the write-ahead log reaches the file in one write instead of two.
//
// SQLite writes a log frame as its 24-byte header and then the page. The journal commits
// one outcome at a time, mostly a single page, so halving the write calls is what a
// recorded outcome costs the run. The header is held back until the page follows at the
// next offset and both go out together; anything else touching the file (a read, a sync,
// its size, closing it) writes a held header first. A process killed in between loses
// only a frame whose commit had not returned, which SQLite ignores on reading anyway.
namespace JournalFileSystem {

// The name to open a database with (the "vfs" query of an SQLite file URI); registers
// the layer on first use. Empty when SQLite refused it.
QString name();

} // namespace JournalFileSystem
