#include "run/JournalFileSystem.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// Fixed by SQLite's file format.
constexpr int kFrameHeaderSize = 24;
constexpr char kName[] = "brevanto-journal";

sqlite3_vfs *g_platform = nullptr;

// SQLite's file, with the platform layer's own file right behind it.
struct File {
    sqlite3_file base;
    sqlite3_file *real;
    bool isLog; // frames are joined only in a write-ahead log
    int heldSize;
    sqlite3_int64 heldOffset;
    unsigned char held[kFrameHeaderSize];
    unsigned char *joined; // header and page of one write
    int joinedCapacity;
};
static_assert(sizeof(File) % 8 == 0, "the platform's file behind it must stay aligned");

File *asFile(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file);
}

sqlite3_file *realOf(sqlite3_file *file)
{
    return asFile(file)->real;
}

int writeHeld(File *file)
{
    if (file->heldSize == 0)
        return SQLITE_OK;
    const int size = file->heldSize;
    file->heldSize = 0;
    return file->real->pMethods->xWrite(file->real, file->held, size, file->heldOffset);
}

int writeHeldOf(sqlite3_file *file)
{
    return writeHeld(asFile(file));
}

// Writes the held header and the page that follows it as one.
int writeJoined(File *file, const void *page, int size)
{
    const int total = file->heldSize + size;
    if (total > file->joinedCapacity) {
        auto *grown = static_cast<unsigned char *>(sqlite3_realloc(file->joined, total));
        if (!grown) {
            const int rc = writeHeld(file);
            return rc == SQLITE_OK ? file->real->pMethods->xWrite(file->real, page, size, file->heldOffset) : rc;
        }
        file->joined = grown;
        file->joinedCapacity = total;
    }
    std::memcpy(file->joined, file->held, file->heldSize);
    std::memcpy(file->joined + file->heldSize, page, size);
    file->heldSize = 0;
    return file->real->pMethods->xWrite(file->real, file->joined, total, file->heldOffset);
}

int fileWrite(sqlite3_file *base, const void *data, int size, sqlite3_int64 offset)
{
    File *file = asFile(base);
    if (file->heldSize > 0 && offset == file->heldOffset + file->heldSize)
        return writeJoined(file, data, size);
    if (const int rc = writeHeld(file); rc != SQLITE_OK)
        return rc;
    if (file->isLog && size == kFrameHeaderSize) {
        std::memcpy(file->held, data, size);
        file->heldSize = size;
        file->heldOffset = offset;
        return SQLITE_OK;
    }
    return file->real->pMethods->xWrite(file->real, data, size, offset);
}

int fileClose(sqlite3_file *base)
{
    File *file = asFile(base);
    const int held = writeHeld(file);
    const int closed = file->real->pMethods->xClose(file->real);
    sqlite3_free(file->joined);
    file->joined = nullptr;
    return held != SQLITE_OK ? held : closed;
}

int fileRead(sqlite3_file *file, void *data, int size, sqlite3_int64 offset)
{
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xRead(realOf(file), data, size, offset);
}

int fileTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xTruncate(realOf(file), size);
}

int fileSync(sqlite3_file *file, int flags)
{
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xSync(realOf(file), flags);
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int fileControl(sqlite3_file *file, int op, void *arg)
{
    const int rc = writeHeldOf(file);
    return rc != SQLITE_OK ? rc : realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
}

int fileFetch(sqlite3_file *file, sqlite3_int64 offset, int size, void **pages)
{
    *pages = nullptr;
    const int rc = writeHeldOf(file);
    if (rc != SQLITE_OK || realOf(file)->pMethods->iVersion < 3)
        return rc;
    return realOf(file)->pMethods->xFetch(realOf(file), offset, size, pages);
}

// Everything else is the platform layer's as it is.
const sqlite3_io_methods kMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    [](sqlite3_file *file, int level) { return realOf(file)->pMethods->xLock(realOf(file), level); },
    [](sqlite3_file *file, int level) { return realOf(file)->pMethods->xUnlock(realOf(file), level); },
    [](sqlite3_file *file, int *reserved) {
        return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
    },
    fileControl,
    [](sqlite3_file *file) { return realOf(file)->pMethods->xSectorSize(realOf(file)); },
    [](sqlite3_file *file) { return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file)); },
    [](sqlite3_file *file, int region, int size, int extend, void volatile **memory) {
        return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, memory);
    },
    [](sqlite3_file *file, int offset, int count, int flags) {
        return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
    },
    [](sqlite3_file *file) { realOf(file)->pMethods->xShmBarrier(realOf(file)); },
    [](sqlite3_file *file, int deleteFlag) { return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag); },
    fileFetch,
    [](sqlite3_file *file, sqlite3_int64 offset, void *page) {
        return realOf(file)->pMethods->iVersion < 3
                   ? SQLITE_OK
                   : realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
    },
};

int openFile(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *base, int flags, int *outFlags)
{
    File *file = asFile(base);
    std::memset(file, 0, sizeof(File));
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    const int rc = g_platform->xOpen(g_platform, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods)
        return rc;
    file->isLog = (flags & SQLITE_OPEN_WAL) != 0;
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}

QString registerLayer()
{
    g_platform = sqlite3_vfs_find(nullptr);
    if (!g_platform)
        return QString();
    // The platform's layer as it is, but for opening files.
    static sqlite3_vfs layer = *g_platform;
    layer.pNext = nullptr;
    layer.zName = kName;
    layer.szOsFile = int(sizeof(File)) + g_platform->szOsFile;
    layer.xOpen = openFile;
    return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? QString::fromLatin1(kName) : QString();
}

} // namespace

QString JournalFileSystem::name()
{
    static const QString registered = registerLayer();
    return registered;
}
