#pragma once
// The box files hold the operator's e-mail, id and every quick response, so
// they are for the operator's eyes only, whatever the umask says.

#include <QString>

namespace storage {

inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateDirectoryMode = 0700;

// open(2) that creates the file user-only and takes group and other access
// away from a file that was there before. Returns -1 with errno set on failure.
int openPrivateFile(const QString& path, int flags);

// Creates the directory and its missing parents, each new one user-only.
// Directories that exist already are left as they are (the documents folder
// is the operator's own, not ours to change). Throws a TextError on failure.
void makePrivateDirectories(const QString& path);

}  // namespace storage
