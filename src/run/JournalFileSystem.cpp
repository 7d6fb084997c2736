#include "run/JournalFileSystem.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23; // Linux 5.14
#endif

namespace {

constexpr char kName[] = "brevanto-journal";
// The part of the log that is mapped at a time.
constexpr sqlite3_int64 kWindow = 1 << 20;

sqlite3_vfs *g_platform = nullptr;

// SQLite's file, with the platform layer's own file right behind it.
struct File {
    sqlite3_file base;
    sqlite3_file *real;
    int logDescriptor; // the write-ahead log's own descriptor for its window; -1 for other files
    unsigned char *window;
    sqlite3_int64 windowStart;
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

void unmapWindow(File *file)
{
    if (file->window)
        munmap(file->window, kWindow);
    file->window = nullptr;
}

// Maps the window of the log that starts at the page holding the offset. Its disk space is
// taken first, so that a full disk is an error here and not a fault when writing.
int mapWindow(File *file, sqlite3_int64 offset)
{
    unmapWindow(file);
    static const sqlite3_int64 pageSize = sysconf(_SC_PAGESIZE);
    const sqlite3_int64 start = offset / pageSize * pageSize;
    if (const int error = posix_fallocate(file->logDescriptor, start, kWindow); error != 0)
        return error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    void *window = mmap(nullptr, kWindow, PROT_READ | PROT_WRITE, MAP_SHARED, file->logDescriptor, start);
    if (window == MAP_FAILED)
        return SQLITE_IOERR_WRITE;
    // All pages at once rather than a fault at every fourth frame; older kernels fault.
    madvise(window, kWindow, kPopulateWrite);
    file->window = static_cast<unsigned char *>(window);
    file->windowStart = start;
    return SQLITE_OK;
}

int fileWrite(sqlite3_file *base, const void *data, int size, sqlite3_int64 offset)
{
    File *file = asFile(base);
    if (file->logDescriptor < 0 || size > kWindow / 2)
        return file->real->pMethods->xWrite(file->real, data, size, offset);
    if (!file->window || offset < file->windowStart || offset + size > file->windowStart + kWindow) {
        if (const int rc = mapWindow(file, offset); rc != SQLITE_OK)
            return rc;
    }
    std::memcpy(file->window + (offset - file->windowStart), data, size);
    return SQLITE_OK;
}

int fileClose(sqlite3_file *base)
{
    File *file = asFile(base);
    unmapWindow(file);
    if (file->logDescriptor >= 0)
        close(file->logDescriptor);
    return file->real->pMethods->xClose(file->real);
}

int fileTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    unmapWindow(asFile(file));
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}

// All else is the platform layer's: reads and syncs of the log too, as on Linux the file and
// a shared mapping of it are the same pages.
const sqlite3_io_methods kMethods = {
    3,
    fileClose,
    [](sqlite3_file *file, void *data, int size, sqlite3_int64 offset) {
        return realOf(file)->pMethods->xRead(realOf(file), data, size, offset);
    },
    fileWrite,
    fileTruncate,
    [](sqlite3_file *file, int flags) { return realOf(file)->pMethods->xSync(realOf(file), flags); },
    [](sqlite3_file *file, sqlite3_int64 *size) { return realOf(file)->pMethods->xFileSize(realOf(file), size); },
    [](sqlite3_file *file, int level) { return realOf(file)->pMethods->xLock(realOf(file), level); },
    [](sqlite3_file *file, int level) { return realOf(file)->pMethods->xUnlock(realOf(file), level); },
    [](sqlite3_file *file, int *reserved) {
        return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
    },
    [](sqlite3_file *file, int op, void *arg) { return realOf(file)->pMethods->xFileControl(realOf(file), op, arg); },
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
    [](sqlite3_file *file, sqlite3_int64 offset, int size, void **pages) {
        *pages = nullptr;
        return realOf(file)->pMethods->iVersion < 3
                   ? SQLITE_OK
                   : realOf(file)->pMethods->xFetch(realOf(file), offset, size, pages);
    },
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
    file->logDescriptor = -1;
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    const int rc = g_platform->xOpen(g_platform, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods)
        return rc;
    file->logDescriptor = (flags & SQLITE_OPEN_WAL) != 0 && name ? open(name, O_RDWR | O_CLOEXEC) : -1;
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
