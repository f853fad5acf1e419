// The credential table file as orvane-credentials edits it. Only a regular file with a
// single name is edited; the new table is written beside it and renamed over it with
// the old one's owner, group and mode. An edit holds an exclusive lock on
// <table>.lock from reading the table to replacing it, so that edits at the same time
// follow one another and none is lost. Each failure is told on standard error, as
// "orvane-credentials: ...".
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "access/credential_table.h"

namespace orv::tools {

// The lock of an edit of a table, held while this lives.
class TableLock {
public:
    // Waits for the lock, saying so when another edit holds it. With makeFolders the
    // table's missing folders are made first; without, a missing folder means there
    // is no table and nothing to lock.
    TableLock(const std::filesystem::path& table, bool makeFolders);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    bool Held() const { return held; }

private:
    int fd = -1;
    bool held = false;
};

// A table as read, and its file as it was then (absent while there is no table yet).
struct TableFile {
    std::filesystem::path path;
    utility::CredentialTable table;
    std::optional<struct stat> earlier;
};

enum class TableUse { Read, Edit };

// The table at path; a missing one is empty. A symbolic link or anything else but a
// regular file is refused, and for an edit a file with more than one name.
std::optional<TableFile> ReadTable(const std::filesystem::path& path, TableUse use);

// Replaces file.path with file.table, keeping the earlier file's owner, group and mode
// (a new table is 0600); nothing is written when the path no longer names the file
// that was read.
bool ReplaceTable(const TableFile& file);

}  // namespace orv::tools
