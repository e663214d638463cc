#pragma once
// The lock file that keeps a box to one process.

#include <QString>

namespace storage {

// Creates (or truncates) the lock file and takes an exclusive lock on it
// without waiting. Fails when another process holds it. Returns its descriptor.
int lockBoxFile(const QString& lockPath, const QString& boxName);

// Deletes the lock file, then releases the lock.
void unlockBoxFile(int lockFd, const QString& lockPath) noexcept;

// With the lock held: deletes the box's data and compaction files, then the
// lock file, and releases the lock (also when a deletion fails).
void removeBoxFilesLocked(const QString& basePath, int lockFd, const QString& boxName);

}  // namespace storage
